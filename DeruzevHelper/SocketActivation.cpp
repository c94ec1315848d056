#include "DeruzevHelper/SocketActivation.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <cstring>

namespace deruzev::helper::SocketActivation {
namespace {

std::optional<long> number(const char* text) {
    if (text == nullptr || *text == '\0') {
        return std::nullopt;
    }
    long value = 0;
    auto end = text + std::strlen(text);
    auto [last, error] = std::from_chars(text, end, value);
    if (error != std::errc() || last != end) {
        return std::nullopt;
    }
    return value;
}

bool socketOption(int descriptor, int option, int expected) {
    int value = 0;
    socklen_t length = sizeof value;
    return ::getsockopt(descriptor, SOL_SOCKET, option, &value, &length) == 0 && value == expected;
}

} // namespace

std::optional<int> listener(const char* listenPid, const char* listenFds, pid_t self) {
    auto pid = number(listenPid);
    auto count = number(listenFds);
    if (!pid || *pid != self || !count || *count != 1) {
        return std::nullopt;
    }
    int descriptor = firstDescriptor;
    if (!socketOption(descriptor, SO_ACCEPTCONN, 1) || !socketOption(descriptor, SO_TYPE, SOCK_STREAM) ||
        !socketOption(descriptor, SO_DOMAIN, AF_UNIX)) {
        return std::nullopt;
    }
    int descriptorFlags = ::fcntl(descriptor, F_GETFD);
    int statusFlags = ::fcntl(descriptor, F_GETFL);
    if (descriptorFlags < 0 || statusFlags < 0 || ::fcntl(descriptor, F_SETFD, descriptorFlags | FD_CLOEXEC) != 0 ||
        ::fcntl(descriptor, F_SETFL, statusFlags | O_NONBLOCK) != 0) {
        return std::nullopt;
    }
    return descriptor;
}

std::optional<int> listenerFromEnvironment() {
    auto result = listener(std::getenv("LISTEN_PID"), std::getenv("LISTEN_FDS"), ::getpid());
    ::unsetenv("LISTEN_PID");
    ::unsetenv("LISTEN_FDS");
    ::unsetenv("LISTEN_FDNAMES");
    return result;
}

} // namespace deruzev::helper::SocketActivation
