#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>

namespace deruzev::helper {

// Who may talk to the helper: only the application of the helper's own
// installation, run by root or a regular user. Checked on every accepted
// connection before anything is read from it:
//   1. the socket's peer credentials name a process (pid above 0) and a user
//      that is root or a regular account (uid 1000 and above, not 65534);
//   2. a pidfd of that process, handed over by the socket (opened by pid only
//      where the kernel does not know that socket option at all), whose start
//      time is no later than the accept, so a pid reused after the
//      connection is not mistaken for it;
//   3. /proc/<pid>/exe is the very file (device and inode, looked up afresh)
//      of the application executable, which belongs to root and no one else
//      may write;
//   4. the pidfd still names a live process afterwards, so what was read
//      under /proc/<pid> was that process.
// This only filters: the executable a process runs says nothing about who
// holds the connection or sends on it. Every call is authorised on its own
// (see Authority).
class PeerCheck {
public:
    // How a pidfd of the peer is obtained, behind a seam so that tests can
    // make the kernel's answers fail. `socketPidfd` answers a descriptor or
    // minus the error number; `openByPid` the same for pidfd_open(2).
    struct PidfdCalls {
        std::function<int(int socket)> socketPidfd;
        std::function<int(pid_t pid)> openByPid;
        static PidfdCalls live();
    };

    PeerCheck(std::filesystem::path applicationExecutable, std::filesystem::path procRoot = "/proc",
              PidfdCalls calls = PidfdCalls::live());

    struct Peer {
        pid_t pid = 0;
        uid_t uid = 0;
    };
    // An accepted peer: who it is, when its process started (clock ticks
    // since boot) and a pidfd of it, which the caller now owns.
    struct Accepted {
        Peer peer;
        std::uint64_t startTicks = 0;
        int pidfd = -1;
    };
    // The accepted peer, or why it was refused. `acceptTicks` is the
    // boot-relative clock at the accept, in the clock ticks of
    // /proc/<pid>/stat (see `bootTicksNow`).
    std::variant<Accepted, std::string> check(int socket, std::uint64_t acceptTicks) const;

    // Absent when the peer is accepted, otherwise why it was refused.
    std::optional<std::string> refusal(int socket, std::uint64_t acceptTicks) const;

    // The user rule of step 1.
    static bool userAllowed(uid_t uid);
    // The boot-relative clock now, in clock ticks.
    static std::uint64_t bootTicksNow();

    // The peer named by the socket's credentials (for the log); absent when
    // the kernel gives none.
    static std::optional<Peer> peerOf(int socket);

private:
    std::filesystem::path applicationExecutable_;
    std::filesystem::path procRoot_;
    PidfdCalls calls_;
};

} // namespace deruzev::helper
