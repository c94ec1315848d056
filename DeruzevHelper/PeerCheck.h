#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace deruzev::helper {

// Who may talk to the helper: only the application of the helper's own
// installation, run by root or a regular user. Checked on every accepted
// connection before anything is read from it:
//   1. the socket's peer credentials name a process (pid above 0) and a user
//      that is root or a regular account (uid 1000 and above, not 65534);
//   2. a pidfd of that process (handed over by the socket where the kernel
//      can, otherwise opened by pid) whose start time is no later than the
//      accept, so a pid reused after the connection is not mistaken for it;
//   3. /proc/<pid>/exe is the very file (device and inode, looked up afresh)
//      of the application executable, which belongs to root and no one else
//      may write;
//   4. the pidfd still names a live process afterwards, so what was read
//      under /proc/<pid> was that process.
class PeerCheck {
public:
    PeerCheck(std::filesystem::path applicationExecutable, std::filesystem::path procRoot = "/proc");

    // Absent when the peer is accepted, otherwise why it was refused.
    // `acceptTicks` is the boot-relative clock at the accept, in the clock
    // ticks of /proc/<pid>/stat (see `bootTicksNow`).
    std::optional<std::string> refusal(int socket, std::uint64_t acceptTicks) const;

    // The user rule of step 1.
    static bool userAllowed(uid_t uid);
    // The boot-relative clock now, in clock ticks.
    static std::uint64_t bootTicksNow();

    struct Peer {
        pid_t pid = 0;
        uid_t uid = 0;
    };
    // The peer named by the socket's credentials (for the log); absent when
    // the kernel gives none.
    static std::optional<Peer> peerOf(int socket);

private:
    std::filesystem::path applicationExecutable_;
    std::filesystem::path procRoot_;
};

} // namespace deruzev::helper
