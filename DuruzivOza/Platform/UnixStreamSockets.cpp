#include "Platform/UnixStreamSockets.h"

#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace duruzivoza {
namespace {

timeval timeValue(std::chrono::microseconds duration) {
    // Zero would mean "wait forever" to the kernel.
    auto micros = duration.count() < 1 ? 1 : duration.count();
    timeval value{};
    value.tv_sec = static_cast<time_t>(micros / 1'000'000);
    value.tv_usec = static_cast<suseconds_t>(micros % 1'000'000);
    return value;
}

void setTimeout(int socket, int option, std::chrono::microseconds duration) {
    auto value = timeValue(duration);
    // A time-out that cannot be set leaves the socket as it is.
    (void)::setsockopt(socket, SOL_SOCKET, option, &value, sizeof value);
}

class LiveUnixStreamSockets final : public UnixStreamSockets {
public:
    Outcome connect(const std::string& path, std::chrono::microseconds timeout) const override {
        sockaddr_un address{};
        if (path.size() > maximumPathBytes || path.size() >= sizeof address.sun_path) {
            return {-1, ENAMETOOLONG};
        }
        if (path.find('\0') != std::string::npos) {
            return {-1, EINVAL};
        }
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.data(), path.size());

        int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (socket < 0) {
            return {-1, errno};
        }
        setTimeout(socket, SO_RCVTIMEO, timeout);
        setTimeout(socket, SO_SNDTIMEO, timeout);
        if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            int error = errno;
            ::close(socket);
            return {-1, error};
        }
        return {socket, 0};
    }

    Outcome send(int socket, const char* bytes, std::size_t length, std::chrono::microseconds wait) const override {
        setTimeout(socket, SO_SNDTIMEO, wait);
        ssize_t count = ::send(socket, bytes, length, MSG_NOSIGNAL);
        return count < 0 ? Outcome{-1, errno} : Outcome{count, 0};
    }

    Outcome receive(int socket, char* buffer, std::size_t capacity, std::chrono::microseconds wait) const override {
        setTimeout(socket, SO_RCVTIMEO, wait);
        ssize_t count = ::recv(socket, buffer, capacity, 0);
        return count < 0 ? Outcome{-1, errno} : Outcome{count, 0};
    }

    void close(int socket) const override { ::close(socket); }

    std::optional<PeerCredentials> peerCredentials(int socket, int* errnoValue) const override {
        ucred credentials{};
        socklen_t length = sizeof credentials;
        if (::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) {
            if (errnoValue != nullptr) {
                *errnoValue = errno;
            }
            return std::nullopt;
        }
        if (length != sizeof credentials) {
            if (errnoValue != nullptr) {
                *errnoValue = EINVAL;
            }
            return std::nullopt;
        }
        return PeerCredentials{credentials.pid, credentials.uid, credentials.gid};
    }
};

} // namespace

std::optional<UnixStreamSockets::PeerCredentials> UnixStreamSockets::peerCredentials(int, int* errnoValue) const {
    // Stand-ins that do not model credentials know of no peer.
    if (errnoValue != nullptr) {
        *errnoValue = ENOTSUP;
    }
    return std::nullopt;
}

std::shared_ptr<const UnixStreamSockets> UnixStreamSockets::live() {
    static const auto sockets = std::make_shared<const LiveUnixStreamSockets>();
    return sockets;
}

} // namespace duruzivoza
