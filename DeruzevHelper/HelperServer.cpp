#include "DeruzevHelper/HelperServer.h"

#include "DeruzevHelper/HelperLog.h"
#include "DeruzevHelperInterface/PrivilegedHelping.h"

#include <fcntl.h>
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
// How long accepting rests when the process is out of descriptors or memory.
constexpr auto acceptPause = std::chrono::milliseconds(100);

std::string who(const PeerCheck::Peer& peer) {
    return "pid " + std::to_string(peer.pid) + " uid " + std::to_string(static_cast<long long>(peer.uid));
}
} // namespace

HelperServer::HelperServer(int listener, PeerCheck check, HelperService service, Authority& authority,
                           ListenerDelegate& delegate, Limits limits)
    : listener_(listener), check_(std::move(check)),
      service_(std::make_shared<const HelperService>(std::move(service))), authority_(authority), delegate_(delegate),
      limits_(limits), epoll_(::epoll_create1(EPOLL_CLOEXEC)), wakeup_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    limits_.maximumConnections = std::max<std::size_t>(limits_.maximumConnections, 1);
    authoriser_ = std::thread([this] { authoriseLoop(); });
}

HelperServer::HelperServer(int listener, PeerCheck check, HelperService service, Authority& authority,
                           ListenerDelegate& delegate)
    : HelperServer(listener, std::move(check), std::move(service), authority, delegate, Limits{}) {}

void HelperServer::requestStop() {
    stopRequested_ = true;
    std::uint64_t one = 1;
    (void)::write(wakeup_, &one, sizeof one);
}

HelperServer::~HelperServer() {
    {
        std::lock_guard lock(jobsMutex_);
        stopJobs_ = true;
    }
    jobsReady_.notify_all();
    authoriser_.join();
    for (auto& job : jobs_) {
        ::close(job.subject.pidfd);
    }
    if (purge_.joinable()) {
        purge_.join();
    }
    for (auto& [descriptor, connection] : connections_) {
        ::close(connection.peer.pidfd);
        ::close(descriptor);
    }
    if (wakeup_ >= 0) {
        ::close(wakeup_);
    }
    if (epoll_ >= 0) {
        ::close(epoll_);
    }
}

void HelperServer::authoriseLoop() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(jobsMutex_);
            jobsReady_.wait(lock, [this] { return stopJobs_ || !jobs_.empty(); });
            if (stopJobs_) {
                return;
            }
            job = jobs_.front();
            jobs_.pop_front();
        }
        Authority::Verdict verdict;
        if (job.subject.pidfd < 0) {
            verdict = {Authority::Answer::unavailable, "the peer process could not be held"};
        } else {
            verdict = authority_.check(job.subject);
            ::close(job.subject.pidfd);
        }
        post({Completion::Kind::authorised, job.id, std::move(verdict), 0});
    }
}

void HelperServer::post(Completion completion) {
    {
        std::lock_guard lock(completionsMutex_);
        completions_.push_back(std::move(completion));
    }
    std::uint64_t one = 1;
    (void)::write(wakeup_, &one, sizeof one);
}

int HelperServer::run() {
    if (epoll_ < 0 || wakeup_ < 0) {
        HelperLog::error("the helper cannot wait for connections: " + HelperLog::errorText(errno));
        return 1;
    }
    epoll_event wakeupEvent{};
    wakeupEvent.events = EPOLLIN;
    wakeupEvent.data.fd = wakeup_;
    if (::epoll_ctl(epoll_, EPOLL_CTL_ADD, wakeup_, &wakeupEvent) != 0) {
        HelperLog::error("the helper cannot wait for connections: " + HelperLog::errorText(errno));
        return 1;
    }
    watchListener(true);
    if (!listenerWatched_) {
        HelperLog::error("the helper cannot wait for connections: " + HelperLog::errorText(errno));
        return 1;
    }

    for (;;) {
        if (stopRequested_ || delegate_.runDueChecks()) {
            return 0;
        }
        closeTimedOut();
        if (acceptPausedUntil_ && *acceptPausedUntil_ <= delegate_.now()) {
            acceptPausedUntil_.reset();
            watchListener(connections_.size() < limits_.maximumConnections);
        }
        std::optional<TimePoint> wakeAt = delegate_.nextCheck();
        for (auto deadline : {nextReadDeadline(), acceptPausedUntil_}) {
            if (deadline && (!wakeAt || *deadline < *wakeAt)) {
                wakeAt = deadline;
            }
        }
        int timeout = -1;
        if (wakeAt) {
            auto left = std::chrono::ceil<std::chrono::milliseconds>(*wakeAt - delegate_.now());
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
                finishWork();
            } else if (auto found = connections_.find(descriptor); found != connections_.end()) {
                readFrom(found->second);
            }
        }
    }
}

void HelperServer::watchListener(bool on) {
    if (listenerWatched_ == on) {
        return;
    }
    if (on) {
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.fd = listener_;
        if (::epoll_ctl(epoll_, EPOLL_CTL_ADD, listener_, &event) != 0) {
            return;
        }
    } else {
        ::epoll_ctl(epoll_, EPOLL_CTL_DEL, listener_, nullptr);
    }
    listenerWatched_ = on;
}

void HelperServer::acceptAll() {
    while (connections_.size() < limits_.maximumConnections) {
        int descriptor = ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (descriptor < 0) {
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                // The listener stays readable: rest a moment instead of spinning.
                watchListener(false);
                acceptPausedUntil_ = delegate_.now() + acceptPause;
            }
            // EAGAIN: no one else waits. A peer that gave up: the next round.
            return;
        }
        auto acceptTicks = PeerCheck::bootTicksNow();
        delegate_.connectionOpened();
        auto outcome = check_.check(descriptor, acceptTicks);
        if (auto* reason = std::get_if<std::string>(&outcome)) {
            auto peer = PeerCheck::peerOf(descriptor);
            HelperLog::notice("refused a connection from pid " + std::to_string(peer ? peer->pid : 0) + " uid " +
                              std::to_string(peer ? static_cast<long long>(peer->uid) : -1LL) + ": " + *reason);
            ::close(descriptor);
            delegate_.connectionEnded();
            continue;
        }
        auto& connection = connections_[descriptor];
        connection.descriptor = descriptor;
        connection.serial = nextSerial_++;
        connection.peer = std::get<PeerCheck::Accepted>(outcome);
        connection.readSince = delegate_.now();
        watch(connection, true);
    }
    // Full: later peers wait in the socket's queue until a connection ends.
    watchListener(false);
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
    ::close(found->second.peer.pidfd);
    ::close(descriptor);
    connections_.erase(found);
    delegate_.connectionEnded();
    if (!acceptPausedUntil_ && connections_.size() < limits_.maximumConnections) {
        watchListener(true);
    }
}

HelperServer::Connection* HelperServer::find(ConnectionId id) {
    auto found = connections_.find(id.first);
    if (found == connections_.end() || found->second.serial != id.second) {
        return nullptr;
    }
    return &found->second;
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

void HelperServer::handleReceived(Connection& connection) {
    auto found = wire::nextFrame(connection.received);
    if (std::holds_alternative<wire::NeedMore>(found)) {
        return;
    }
    if (std::holds_alternative<wire::Oversized>(found)) {
        send(connection, wire::encode(wire::Reply::error(wire::WireError::malformed)));
        close(connection.descriptor);
        return;
    }
    auto frame = std::get<wire::Frame>(found);
    auto request = wire::decodeRequest(frame.payload);
    if (auto* error = std::get_if<wire::WireError>(&request)) {
        send(connection, wire::encode(wire::Reply::error(*error)));
        close(connection.descriptor);
        return;
    }
    connection.received.erase(0, frame.consumed);
    // The peer is not read while its request is handled; what it sends meanwhile waits.
    watch(connection, false);
    connection.stage = Stage::authorising;
    Job job;
    job.id = {connection.descriptor, connection.serial};
    job.subject = {::fcntl(connection.peer.pidfd, F_DUPFD_CLOEXEC, 0), connection.peer.peer.pid,
                   connection.peer.startTicks, connection.peer.peer.uid};
    {
        std::lock_guard lock(jobsMutex_);
        jobs_.push_back(job);
    }
    jobsReady_.notify_one();
}

void HelperServer::finishWork() {
    std::uint64_t ignored = 0;
    (void)::read(wakeup_, &ignored, sizeof ignored);
    std::vector<Completion> done;
    {
        std::lock_guard lock(completionsMutex_);
        done.swap(completions_);
    }
    for (auto& completion : done) {
        if (completion.kind == Completion::Kind::authorised) {
            if (auto* connection = find(completion.id)) {
                authorised(*connection, completion.verdict);
            }
            continue;
        }
        purge_.join();
        purgeRunning_ = false;
        lastPurgeEnded_ = delegate_.now();
        lastPurgeStatus_ = completion.status;
        auto waiters = std::move(purgeWaiters_);
        purgeWaiters_.clear();
        HelperLog::notice("a purge ended with status " + std::to_string(completion.status) + " for " +
                          std::to_string(waiters.size()) + " requests");
        for (auto id : waiters) {
            if (auto* connection = find(id)) {
                answer(*connection, completion.status);
            }
        }
    }
}

void HelperServer::authorised(Connection& connection, const Authority::Verdict& verdict) {
    if (verdict.answer != Authority::Answer::authorised) {
        HelperLog::notice("refused a purge for " + who(connection.peer.peer) + ": " + verdict.detail);
        answer(connection, refusedStatus);
        return;
    }
    startOrJoinPurge(connection);
}

void HelperServer::startOrJoinPurge(Connection& connection) {
    connection.stage = Stage::waitingForPurge;
    if (purgeRunning_) {
        purgeWaiters_.emplace_back(connection.descriptor, connection.serial);
        return;
    }
    if (lastPurgeEnded_ && delegate_.now() - *lastPurgeEnded_ < limits_.minimumInterval) {
        answer(connection, lastPurgeStatus_);
        return;
    }
    purgeRunning_ = true;
    purgeWaiters_.emplace_back(connection.descriptor, connection.serial);
    purge_ = std::thread([this, service = service_] {
        auto status = service->purgeMemory();
        post({Completion::Kind::purged, {}, {}, status});
    });
}

void HelperServer::answer(Connection& connection, std::int32_t status) {
    if (!send(connection, wire::encode(wire::Reply::status(status)))) {
        close(connection.descriptor);
        return;
    }
    connection.stage = Stage::reading;
    connection.readSince = delegate_.now();
    watch(connection, true);
    // A request already waiting is handled now.
    handleReceived(connection);
}

std::optional<HelperServer::TimePoint> HelperServer::nextReadDeadline() const {
    std::optional<TimePoint> earliest;
    for (const auto& [descriptor, connection] : connections_) {
        if (connection.stage != Stage::reading) {
            continue;
        }
        auto deadline = connection.readSince + limits_.readTimeout;
        if (!earliest || deadline < *earliest) {
            earliest = deadline;
        }
    }
    return earliest;
}

void HelperServer::closeTimedOut() {
    auto now = delegate_.now();
    std::vector<int> late;
    for (const auto& [descriptor, connection] : connections_) {
        if (connection.stage == Stage::reading && connection.readSince + limits_.readTimeout <= now) {
            late.push_back(descriptor);
        }
    }
    for (int descriptor : late) {
        auto& connection = connections_.at(descriptor);
        HelperLog::notice("closed a connection from " + who(connection.peer.peer) + ": no request within " +
                          std::to_string(limits_.readTimeout.count()) + " ms");
        close(descriptor);
    }
}

} // namespace deruzev::helper
