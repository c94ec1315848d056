#include "Interface/Shell/SingleInstance.h"

#include "Support/CleanerLog.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <cerrno>
#include <cstring>
#include <thread>

namespace deruzev {
namespace {

bool fillAddress(const std::filesystem::path& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    const std::string text = path.string();
    if (text.size() >= sizeof address.sun_path) {
        return false;
    }
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return true;
}

} // namespace

std::filesystem::path SingleInstance::standardFolder() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && runtime[0] == '/') {
        struct stat facts {};
        if (::stat(runtime, &facts) == 0 && S_ISDIR(facts.st_mode) && facts.st_uid == ::getuid()) {
            return std::filesystem::path(runtime) / "deruzev";
        }
    }
    return std::filesystem::path("/tmp") / ("deruzev-" + std::to_string(::getuid()));
}

SingleInstance::SingleInstance(std::filesystem::path folder) : folder_(std::move(folder)) {
    acceptsPeer = [](uid_t peer) { return peer == ::getuid(); };
}

SingleInstance::~SingleInstance() {
    listenNotifier_.reset();
    if (listenFD_ >= 0) {
        ::close(listenFD_);
        // The socket file stays: the next instance replaces it under the lock.
    }
    if (lockFD_ >= 0) {
        ::close(lockFD_);
    }
}

bool SingleInstance::preparePrivateFolder(const std::filesystem::path& folder, std::string& why) {
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        why = "cannot create " + folder.string() + ": " + std::strerror(errno);
        return false;
    }
    struct stat facts {};
    if (::lstat(folder.c_str(), &facts) != 0) {
        why = "cannot read " + folder.string() + ": " + std::strerror(errno);
        return false;
    }
    if (!S_ISDIR(facts.st_mode) || facts.st_uid != ::getuid() || (facts.st_mode & 0077) != 0) {
        why = folder.string() + " is not a private folder of this user";
        return false;
    }
    return true;
}

SingleInstance::Role SingleInstance::start(std::chrono::milliseconds lockWait, bool asksToShow) {
    if (!preparePrivateFolder(folder_, failure_)) {
        return Role::failed;
    }
    const auto lockPath = folder_ / lockName;
    lockFD_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    if (lockFD_ < 0) {
        failure_ = "cannot open " + lockPath.string() + ": " + std::strerror(errno);
        return Role::failed;
    }
    QDeadlineTimer deadline(lockWait);
    while (true) {
        if (::flock(lockFD_, LOCK_EX | LOCK_NB) == 0) {
            if (!listen()) {
                return Role::failed;
            }
            return Role::primary;
        }
        if (errno != EWOULDBLOCK || deadline.hasExpired()) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::close(lockFD_);
    lockFD_ = -1;
    if (!asksToShow) {
        return Role::alreadyRunning;
    }
    return forward() ? Role::forwarded : Role::failed;
}

bool SingleInstance::listen() {
    const auto socketPath = folder_ / socketName;
    sockaddr_un address{};
    if (!fillAddress(socketPath, address)) {
        failure_ = "the socket path is too long: " + socketPath.string();
        return false;
    }
    // Holding the lock, any socket file left here belongs to a dead instance.
    ::unlink(socketPath.c_str());
    listenFD_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listenFD_ < 0 || ::bind(listenFD_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listenFD_, 8) != 0) {
        failure_ = "cannot listen on " + socketPath.string() + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

void SingleInstance::serve() {
    if (listenFD_ < 0 || listenNotifier_) {
        return;
    }
    listenNotifier_ = std::make_unique<QSocketNotifier>(listenFD_, QSocketNotifier::Read);
    connect(listenNotifier_.get(), &QSocketNotifier::activated, this, [this] { acceptConnections(); });
}

void SingleInstance::acceptConnections() {
    while (true) {
        const int fd = ::accept4(listenFD_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            return;
        }
        ucred peer{};
        socklen_t length = sizeof peer;
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || !acceptsPeer(peer.uid)) {
            duruzivoza::CleanerLog::app().error("instance socket: refused a connection from uid %{public}s",
                                                {std::to_string(peer.uid)});
            ::close(fd);
            continue;
        }
        readFrom(fd);
    }
}

void SingleInstance::readFrom(int fd) {
    auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    auto buffer = std::make_shared<std::string>();
    connect(notifier, &QSocketNotifier::activated, this, [this, notifier, fd, buffer] {
        char chunk[32];
        const ssize_t count = ::recv(fd, chunk, sizeof chunk, 0);
        if (count < 0 && (errno == EAGAIN || errno == EINTR)) {
            return;
        }
        if (count > 0) {
            buffer->append(chunk, static_cast<std::size_t>(count));
        }
        const bool ended = count <= 0 || buffer->find('\n') != std::string::npos || buffer->size() > 16;
        if (!ended) {
            return;
        }
        notifier->setEnabled(false);
        const bool asksToShow = *buffer == std::string(showMessage) + "\n";
        if (asksToShow) {
            ::send(fd, "ok\n", 3, MSG_NOSIGNAL);
        }
        ::close(fd);
        notifier->deleteLater();
        if (asksToShow) {
            emit showRequested();
        }
    });
}

bool SingleInstance::forward() {
    const auto socketPath = folder_ / socketName;
    sockaddr_un address{};
    if (!fillAddress(socketPath, address)) {
        failure_ = "the socket path is too long: " + socketPath.string();
        return false;
    }
    // The instance holding the lock may still be starting: try for a while.
    QDeadlineTimer deadline(std::chrono::seconds(5));
    while (true) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            failure_ = std::string("cannot make a socket: ") + std::strerror(errno);
            return false;
        }
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            const std::string message = std::string(showMessage) + "\n";
            char reply[8] = {};
            pollfd wait{fd, POLLIN, 0};
            const bool sent =
                ::send(fd, message.data(), message.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(message.size());
            const bool answered = sent && ::poll(&wait, 1, 5000) == 1 && ::recv(fd, reply, sizeof reply, 0) > 0;
            ::close(fd);
            if (answered) {
                return true;
            }
            failure_ = "the running instance did not answer";
            return false;
        }
        ::close(fd);
        if (deadline.hasExpired()) {
            failure_ = "another instance holds the lock but does not listen on " + socketPath.string();
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

} // namespace deruzev

#include "moc_SingleInstance.cpp"
