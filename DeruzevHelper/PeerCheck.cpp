#include "DeruzevHelper/PeerCheck.h"

#include "DeruzevHelperInterface/PrivilegedHelperIdentity.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <ctime>
#include <string_view>
#include <utility>

#ifndef SO_PEERPIDFD
#define SO_PEERPIDFD 77
#endif

namespace deruzev::helper {
namespace {

class Descriptor {
public:
    explicit Descriptor(int descriptor) : descriptor_(descriptor) {}
    ~Descriptor() {
        if (descriptor_ >= 0) {
            ::close(descriptor_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return descriptor_; }
    int release() { return std::exchange(descriptor_, -1); }

private:
    int descriptor_;
};

// A pidfd of the peer, or minus the error number. Only a kernel that does not
// know the socket option at all (ENOPROTOOPT) sends us to pidfd_open(2) by
// number; any other failure (the peer gone, no descriptors left) refuses,
// since a pid looked up later may already name someone else.
int peerPidfd(const PeerCheck::PidfdCalls& calls, int socket, pid_t pid) {
    int pidfd = calls.socketPidfd(socket);
    if (pidfd != -ENOPROTOOPT) {
        return pidfd;
    }
    return calls.openByPid(pid);
}

// The start time (field 22 of /proc/<pid>/stat, boot-relative clock ticks).
std::optional<std::uint64_t> startTicks(const std::filesystem::path& statFile) {
    int descriptor = ::open(statFile.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) {
        return std::nullopt;
    }
    Descriptor owner(descriptor);
    char buffer[2048];
    std::size_t filled = 0;
    for (;;) {
        ssize_t count = ::read(descriptor, buffer + filled, sizeof buffer - filled);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            break;
        }
        filled += static_cast<std::size_t>(count);
        if (filled == sizeof buffer) {
            break;
        }
    }
    std::string_view text(buffer, filled);
    // The command name in parentheses may hold anything; the fields follow the last ')'.
    auto close = text.rfind(')');
    if (close == std::string_view::npos) {
        return std::nullopt;
    }
    text.remove_prefix(close + 1);
    // After the name: state is field 3, so the start time is the 20th field.
    for (int field = 3; field <= 22; ++field) {
        auto start = text.find_first_not_of(' ');
        if (start == std::string_view::npos) {
            return std::nullopt;
        }
        text.remove_prefix(start);
        auto end = text.find(' ');
        auto token = text.substr(0, end);
        if (field == 22) {
            std::uint64_t value = 0;
            auto [last, error] = std::from_chars(token.data(), token.data() + token.size(), value);
            if (error != std::errc() || last != token.data() + token.size()) {
                return std::nullopt;
            }
            return value;
        }
        if (end == std::string_view::npos) {
            return std::nullopt;
        }
        text.remove_prefix(end);
    }
    return std::nullopt;
}

bool stillAlive(int pidfd) {
    pollfd watch{pidfd, POLLIN, 0};
    int ready = ::poll(&watch, 1, 0);
    // A pidfd becomes readable when its process has ended.
    return ready == 0;
}

} // namespace

PeerCheck::PidfdCalls PeerCheck::PidfdCalls::live() {
    PidfdCalls calls;
    calls.socketPidfd = [](int socket) {
        int pidfd = -1;
        socklen_t length = sizeof pidfd;
        if (::getsockopt(socket, SOL_SOCKET, SO_PEERPIDFD, &pidfd, &length) != 0) {
            return -errno;
        }
        return pidfd >= 0 ? pidfd : -EBADF;
    };
    calls.openByPid = [](pid_t pid) {
        int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
        return pidfd >= 0 ? pidfd : -errno;
    };
    return calls;
}

PeerCheck::PeerCheck(std::filesystem::path applicationExecutable, std::filesystem::path procRoot, PidfdCalls calls)
    : applicationExecutable_(std::move(applicationExecutable)), procRoot_(std::move(procRoot)),
      calls_(std::move(calls)) {}

bool PeerCheck::userAllowed(uid_t uid) { return uid == 0 || (uid >= 1000 && uid != 65534); }

std::uint64_t PeerCheck::bootTicksNow() {
    timespec now{};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    auto ticksPerSecond = static_cast<std::uint64_t>(::sysconf(_SC_CLK_TCK));
    return static_cast<std::uint64_t>(now.tv_sec) * ticksPerSecond +
           static_cast<std::uint64_t>(now.tv_nsec) * ticksPerSecond / 1'000'000'000U;
}

std::optional<PeerCheck::Peer> PeerCheck::peerOf(int socket) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 || length != sizeof credentials) {
        return std::nullopt;
    }
    return Peer{credentials.pid, credentials.uid};
}

std::optional<std::string> PeerCheck::refusal(int socket, std::uint64_t acceptTicks) const {
    auto outcome = check(socket, acceptTicks);
    if (auto* accepted = std::get_if<Accepted>(&outcome)) {
        ::close(accepted->pidfd);
        return std::nullopt;
    }
    return std::get<std::string>(outcome);
}

std::variant<PeerCheck::Accepted, std::string> PeerCheck::check(int socket, std::uint64_t acceptTicks) const {
    auto peer = peerOf(socket);
    if (!peer || peer->pid <= 0) {
        return "no peer process";
    }
    if (!userAllowed(peer->uid)) {
        return "user not allowed";
    }
    int pidfd = peerPidfd(calls_, socket, peer->pid);
    if (pidfd < 0) {
        return pidfd == -ESRCH ? "peer process gone" : "peer process unreadable";
    }
    Descriptor pidfdOwner(pidfd);
    auto processFolder = procRoot_ / std::to_string(peer->pid);
    auto started = startTicks(processFolder / "stat");
    if (!started) {
        return "peer process unreadable";
    }
    if (*started > acceptTicks) {
        return "peer process started after the connection";
    }
    struct stat running {};
    if (::stat((processFolder / "exe").c_str(), &running) != 0) {
        return "peer executable unreadable";
    }
    struct stat genuine {};
    if (::lstat(applicationExecutable_.c_str(), &genuine) != 0 || !S_ISREG(genuine.st_mode) ||
        !PrivilegedHelperIdentity::isRootOnly(applicationExecutable_) ||
        !PrivilegedHelperIdentity::isRootOnly(applicationExecutable_.parent_path())) {
        return "application executable missing or not root's alone";
    }
    if (running.st_dev != genuine.st_dev || running.st_ino != genuine.st_ino) {
        return "peer is not the application";
    }
    if (!stillAlive(pidfd)) {
        return "peer process ended during the check";
    }
    return Accepted{*peer, *started, pidfdOwner.release()};
}

} // namespace deruzev::helper
