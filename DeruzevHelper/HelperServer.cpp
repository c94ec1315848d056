#include "DeruzevHelper/HelperServer.h"

#include "DeruzevHelper/HelperLog.h"
#include "DeruzevHelperInterface/PrivilegedHelping.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace deruzev::helper {
namespace wire = deruzev::PrivilegedHelping;

namespace {
constexpr std::size_t readChunk = 512;
} // namespace

HelperServer::HelperServer(int listener, PeerCheck check, HelperService service, ListenerDelegate& delegate)
    : listener_(listener), check_(std::move(check)),
      service_(std::make_shared<const HelperService>(std::move(service))), delegate_(delegate),
      epoll_(::epoll_create1(EPOLL_CLOEXEC)), wakeup_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

void HelperServer::requestStop() {
    stopRequested_ = true;
    std::uint64_t one = 1;
    (void)::write(wakeup_, &one, sizeof one);
}

HelperServer::~HelperServer() {
    for (auto& [descriptor, connection] : connections_) {
        if (connection.purge.joinable()) {
            connection.purge.join();
        }
        ::close(descriptor);
    }
    if (wakeup_ >= 0) {
        ::close(wakeup_);
    }
    if (epoll_ >= 0) {
        ::close(epoll_);
    }
}

int HelperServer::run() {
    if (epoll_ < 0 || wakeup_ < 0) {
        HelperLog::error("the helper cannot wait for connections: " + HelperLog::errorText(errno));
        return 1;
    }
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = listener_;
    epoll_event wakeupEvent{};
    wakeupEvent.events = EPOLLIN;
    wakeupEvent.data.fd = wakeup_;
    if (::epoll_ctl(epoll_, EPOLL_CTL_ADD, listener_, &event) != 0 ||
        ::epoll_ctl(epoll_, EPOLL_CTL_ADD, wakeup_, &wakeupEvent) != 0) {
        HelperLog::error("the helper cannot wait for connections: " + HelperLog::errorText(errno));
        return 1;
    }

    for (;;) {
        if (stopRequested_ || delegate_.runDueChecks()) {
            return 0;
        }
        int timeout = -1;
        if (auto next = delegate_.nextCheck()) {
            auto left = std::chrono::ceil<std::chrono::milliseconds>(*next - delegate_.now());
            timeout = static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, 60'000));
        }
        epoll_event events[16];
        int count = ::epoll_wait(epoll_, events, 16, timeout);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            HelperLog::error("the helper cannot wait for connections: " + HelperLog::errorText(errno));
            return 1;
        }
        for (int i = 0; i < count; ++i) {
            int descriptor = events[i].data.fd;
            if (descriptor == listener_) {
                acceptAll();
            } else if (descriptor == wakeup_) {
                finishPurges();
            } else if (auto found = connections_.find(descriptor); found != connections_.end()) {
                readFrom(found->second);
            }
        }
    }
}

void HelperServer::acceptAll() {
    for (;;) {
        int descriptor = ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (descriptor < 0) {
            // EAGAIN: no one else waits. Anything else (a peer that gave up,
            // no descriptors left) leaves the listener for the next round.
            return;
        }
        auto acceptTicks = PeerCheck::bootTicksNow();
        delegate_.connectionOpened();
        if (auto reason = check_.refusal(descriptor, acceptTicks)) {
            auto peer = PeerCheck::peerOf(descriptor);
            HelperLog::notice("refused a connection from pid " + std::to_string(peer ? peer->pid : 0) + " uid " +
                              std::to_string(peer ? static_cast<long long>(peer->uid) : -1LL) + ": " + *reason);
            ::close(descriptor);
            delegate_.connectionEnded();
            continue;
        }
        auto& connection = connections_[descriptor];
        connection.descriptor = descriptor;
        watch(connection, true);
    }
}

void HelperServer::watch(Connection& connection, bool on) {
    if (connection.watched == on) {
        return;
    }
    if (on) {
        epoll_event event{};
        event.events = EPOLLIN | EPOLLRDHUP;
        event.data.fd = connection.descriptor;
        if (::epoll_ctl(epoll_, EPOLL_CTL_ADD, connection.descriptor, &event) != 0) {
            return;
        }
    } else {
        ::epoll_ctl(epoll_, EPOLL_CTL_DEL, connection.descriptor, nullptr);
    }
    connection.watched = on;
}

bool HelperServer::send(const Connection& connection, const std::string& bytes) {
    // A reply is a few bytes and the socket's buffer is empty: one send takes
    // it or the peer is gone.
    ssize_t sent = ::send(connection.descriptor, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    return sent == static_cast<ssize_t>(bytes.size());
}

void HelperServer::close(int descriptor) {
    auto found = connections_.find(descriptor);
    if (found == connections_.end()) {
        return;
    }
    watch(found->second, false);
    if (found->second.purge.joinable()) {
        found->second.purge.join();
    }
    ::close(descriptor);
    connections_.erase(found);
    delegate_.connectionEnded();
}

void HelperServer::readFrom(Connection& connection) {
    char buffer[readChunk];
    ssize_t count = ::recv(connection.descriptor, buffer, sizeof buffer, MSG_DONTWAIT);
    if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
        return;
    }
    if (count <= 0) {
        // End of stream (mid-message or not) or a failed socket: close silently.
        close(connection.descriptor);
        return;
    }
    connection.received.append(buffer, static_cast<std::size_t>(count));
    handleReceived(connection);
}

bool HelperServer::handleReceived(Connection& connection) {
    auto found = wire::nextFrame(connection.received);
    if (std::holds_alternative<wire::NeedMore>(found)) {
        return true;
    }
    if (std::holds_alternative<wire::Oversized>(found)) {
        send(connection, wire::encode(wire::Reply::error(wire::WireError::malformed)));
        close(connection.descriptor);
        return false;
    }
    auto frame = std::get<wire::Frame>(found);
    auto request = wire::decodeRequest(frame.payload);
    if (auto* error = std::get_if<wire::WireError>(&request)) {
        send(connection, wire::encode(wire::Reply::error(*error)));
        close(connection.descriptor);
        return false;
    }
    connection.received.erase(0, frame.consumed);
    // The peer is not read while its purge runs; what it sends meanwhile waits.
    watch(connection, false);
    int descriptor = connection.descriptor;
    connection.purge = std::thread([this, descriptor, service = service_] {
        auto status = service->purgeMemory();
        {
            std::lock_guard lock(completionsMutex_);
            completions_.push_back({descriptor, status});
        }
        std::uint64_t one = 1;
        (void)::write(wakeup_, &one, sizeof one);
    });
    return true;
}

void HelperServer::finishPurges() {
    std::uint64_t ignored = 0;
    (void)::read(wakeup_, &ignored, sizeof ignored);
    std::vector<Completion> done;
    {
        std::lock_guard lock(completionsMutex_);
        done.swap(completions_);
    }
    for (auto completion : done) {
        auto found = connections_.find(completion.descriptor);
        if (found == connections_.end()) {
            continue;
        }
        auto& connection = found->second;
        connection.purge.join();
        if (!send(connection, wire::encode(wire::Reply::status(completion.status)))) {
            close(connection.descriptor);
            continue;
        }
        watch(connection, true);
        // A request already waiting is served now.
        handleReceived(connection);
    }
}

} // namespace deruzev::helper
