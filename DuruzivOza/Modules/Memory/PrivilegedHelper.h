#pragma once

#include "Modules/Memory/PrivilegedHelperControlling.h"
#include "Platform/UnixStreamSockets.h"
#include "Services/Commands/CommandRunning.h"

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace duruzivoza {

// The application's side of the privileged helper: whether its socket is
// enabled and up, enabling it through polkit, and the one purge call over
// its socket. The call talks only to a server it can trust: a socket that
// belongs to root, in a folder that belongs to root and no one else may
// write, whose peer credentials say uid 0.
class PrivilegedHelper final : public PrivilegedHelperControlling {
public:
    static constexpr const char* pkexec = "/usr/bin/pkexec";
    static constexpr const char* systemctl = "/usr/bin/systemctl";

    // Everything it reads or runs. The sockets are required (the live ones:
    // Live::privilegedHelper()); every other reader left empty reads this
    // system.
    struct Setup {
        // Where /run and /etc are looked for.
        std::filesystem::path systemRoot = "/";
        // The helper's socket; by default "run/deruzev/helper.sock" below the system root.
        std::optional<std::filesystem::path> socketPath;
        // How long a purge may take before the call gives up: a sync behind
        // a dead network mount can hang for ever.
        std::chrono::milliseconds replyDeadline = std::chrono::seconds(120);
        // Waiting for approval: this many sleeps of this length.
        int approvalPolls = 150;
        std::chrono::milliseconds approvalInterval = std::chrono::seconds(2);

        // This program's installation prefix; absent when untrusted.
        std::function<std::optional<std::string>()> installPrefixReader;
        std::shared_ptr<const CommandRunning> runner;
        std::shared_ptr<const UnixStreamSockets> sockets;
        // lstat: answers 0 and fills the facts, or -1 with errno set.
        std::function<int(const std::filesystem::path&, struct stat&)> fileStatus;
        // Sleeps; false when `stop` fired first.
        std::function<bool(std::chrono::milliseconds, std::stop_token)> sleep;
        std::function<std::chrono::steady_clock::time_point()> clock;
    };

    // Throws std::invalid_argument without `sockets`.
    explicit PrivilegedHelper(Setup setup);

    // First match: no system manager (no "run/systemd/system") → unavailable;
    // the socket present and trustworthy → ready; the socket unit enabled (its
    // link in "etc/systemd/system/sockets.target.wants/") → needsApproval;
    // both unit files in the application's installation → notInstalled;
    // otherwise unavailable.
    PrivilegedHelperState state() const override;
    // pkexec <installation>/libexec/deruzev/deruzev-enable-helper enable, the
    // program the installation's polkit action "…install-helper" names, when
    // the installation has it (root's alone); otherwise pkexec systemctl
    // enable --now <socket unit>. On failure answers
    // needsApproval when that is the state now, otherwise throws the failure
    // (CommandError) unchanged.
    PrivilegedHelperState install() const override;
    // pkexec deruzev-enable-helper start (or pkexec systemctl start <socket
    // unit>, as above) on a detached thread.
    void openApproval() const override;
    bool waitForApproval(std::stop_token stop) const override;
    // Throws PrivilegedHelperError: unsignedApp before anything else when
    // this program has no installation prefix; connection when the server cannot be
    // trusted (nothing is sent), cannot be reached, ends the stream before
    // replying, or does not reply within the deadline (ETIMEDOUT) or `stop`
    // fires (ECANCELED); noReply for an error reply or bytes that are not a reply.
    std::int32_t purgeMemory(std::stop_token stop) const override;

    const std::filesystem::path& socketPath() const { return socketPath_; }

private:
    bool serverSocketTrusted() const;
    // The arguments after pkexec that enable ("enable") or start ("start") the helper's socket.
    std::vector<std::string> enableArguments(const std::string& verb) const;
    bool exists(const std::filesystem::path& path) const;

    Setup setup_;
    std::filesystem::path socketPath_;
};

} // namespace duruzivoza
