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
// At most this many refusals are remembered at once; the oldest go first.
constexpr std::size_t maximumRefusals = 1024;

std::string who(pid_t pid, long long uid) { return "pid " + std::to_string(pid) + " uid " + std::to_string(uid); }
std::string who(const PeerCheck::Peer& peer) { return who(peer.pid, static_cast<long long>(peer.uid)); }

std::string milliseconds(std::chrono::milliseconds duration) { return std::to_string(duration.count()) + " ms"; }

// Whether the peer has already hung up without sending a byte: nothing to
// answer and no one to check.
bool hungUpSilently(int descriptor) {
    char byte = 0;
    return ::recv(descriptor, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}
} // namespace

HelperServer::Mailbox::~Mailbox() {
    if (wakeup >= 0) {
        ::close(wakeup);
    }
}

void HelperServer::Mailbox::post(Completion completion) {
    std::lock_guard lock(mutex);
    if (!open) {
        return;
    }
    completions.push_back(std::move(completion));
    std::uint64_t one = 1;
    (void)::write(wakeup, &one, sizeof one);
}

std::vector<HelperServer::Completion> HelperServer::Mailbox::take() {
    std::uint64_t ignored = 0;
    (void)::read(wakeup, &ignored, sizeof ignored);
    std::vector<Completion> done;
    std::lock_guard lock(mutex);
    done.swap(completions);
    return done;
}

void HelperServer::Mailbox::close() {
    std::lock_guard lock(mutex);
    open = false;
    completions.clear();
}

HelperServer::HelperServer(int listener, PeerCheck check, HelperService service, Authority& authority,
                           ListenerDelegate& delegate, Limits limits)
    : listener_(listener), check_(std::move(check)),
      service_(std::make_shared<const HelperService>(std::move(service))), authority_(authority), delegate_(delegate),
      limits_(limits), epoll_(::epoll_create1(EPOLL_CLOEXEC)),
      mailbox_(std::make_shared<Mailbox>(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))),
      logBudget_(limits.logLinesPerUser, limits.logWindow) {
    limits_.maximumConnections = std::max<std::size_t>(limits_.maximumConnections, 1);
    limits_.connectionsPerUser = std::max<std::size_t>(limits_.connectionsPerUser, 1);
    limits_.acceptsPerWake = std::max<std::size_t>(limits_.acceptsPerWake, 1);
}

HelperServer::HelperServer(int listener, PeerCheck check, HelperService service, Authority& authority,
                           ListenerDelegate& delegate)
    : HelperServer(listener, std::move(check), std::move(service), authority, delegate, Limits{}) {}

void HelperServer::requestStop() {
    stopRequested_ = true;
    std::uint64_t one = 1;
    (void)::write(mailbox_->wakeup, &one, sizeof one);
}

HelperServer::~HelperServer() {
    // A verdict that comes later finds the mailbox closed.
    mailbox_->close();
    if (purge_.joinable()) {
        purge_.join();
    }
    for (auto& [descriptor, connection] : connections_) {
        ::close(connection.peer.pidfd);
        ::close(descriptor);
    }
    if (epoll_ >= 0) {
        ::close(epoll_);
    }
}

void HelperServer::notice(long long uid, const std::string& message) {
    logBudget_.notice(uid, message, delegate_.now());
}

int HelperServer::run() {
    if (epoll_ < 0 || mailbox_->wakeup < 0) {
        HelperLog::error("the helper cannot wait for connections: " + HelperLog::errorText(errno));
        return 1;
    }
    epoll_event wakeupEvent{};
    wakeupEvent.events = EPOLLIN;
    wakeupEvent.data.fd = mailbox_->wakeup;
    if (::epoll_ctl(epoll_, EPOLL_CTL_ADD, mailbox_->wakeup, &wakeupEvent) != 0) {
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
        closeLate();
        logBudget_.writeDue(delegate_.now());
        if (acceptPausedUntil_ && *acceptPausedUntil_ <= delegate_.now()) {
            acceptPausedUntil_.reset();
            watchListener(true);
        }
        std::optional<TimePoint> wakeAt = delegate_.nextCheck();
        for (auto deadline : {nextDeadline(), acceptPausedUntil_, logBudget_.nextDue()}) {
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
                acceptSome();
            } else if (descriptor == mailbox_->wakeup) {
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

void HelperServer::acceptSome() {
    // A few at a time: the connections already open are read between rounds.
    for (std::size_t round = 0; round < limits_.acceptsPerWake; ++round) {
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
        admit(descriptor);
    }
}

std::size_t HelperServer::heldBy(uid_t uid) const {
    auto found = perUser_.find(uid);
    return found == perUser_.end() ? 0 : found->second;
}

bool HelperServer::makeRoomFor(uid_t uid) {
    std::optional<uid_t> heaviest;
    std::size_t most = 0;
    for (const auto& [user, held] : perUser_) {
        if (held > most) {
            most = held;
            heaviest = user;
        }
    }
    if (!heaviest || most < heldBy(uid) + 2) {
        return false;
    }
    Connection* oldest = nullptr;
    for (auto& [descriptor, connection] : connections_) {
        if (connection.peer.peer.uid == *heaviest && connection.stage == Stage::reading &&
            (oldest == nullptr || connection.serial < oldest->serial)) {
            oldest = &connection;
        }
    }
    if (oldest == nullptr) {
        return false;
    }
    notice(*heaviest, "closed a connection from " + who(oldest->peer.peer) + ": its place went to another user");
    close(oldest->descriptor);
    return true;
}

void HelperServer::admit(int descriptor) {
    auto acceptTicks = PeerCheck::bootTicksNow();
    delegate_.connectionOpened();
    auto peer = PeerCheck::peerOf(descriptor);
    const long long uid = peer ? static_cast<long long>(peer->uid) : -1LL;
    auto dismiss = [&](const std::string& reason) {
        if (!reason.empty()) {
            notice(uid, "refused a connection from " + who(peer ? peer->pid : 0, uid) + ": " + reason);
        }
        ::close(descriptor);
        delegate_.connectionEnded();
    };
    if (hungUpSilently(descriptor)) {
        dismiss("");
        return;
    }
    if (peer && heldBy(peer->uid) >= limits_.connectionsPerUser) {
        dismiss("its user has " + std::to_string(limits_.connectionsPerUser) + " connections open already");
        return;
    }
    if (connections_.size() >= limits_.maximumConnections && !(peer && makeRoomFor(peer->uid))) {
        dismiss("all " + std::to_string(limits_.maximumConnections) + " places are taken");
        return;
    }
    auto outcome = check_.check(descriptor, acceptTicks);
    if (auto* reason = std::get_if<std::string>(&outcome)) {
        dismiss(*reason);
        return;
    }
    auto& connection = connections_[descriptor];
    connection.descriptor = descriptor;
    connection.serial = nextSerial_++;
    connection.peer = std::get<PeerCheck::Accepted>(outcome);
    connection.readSince = delegate_.now();
    ++perUser_[connection.peer.peer.uid];
    watch(connection, true);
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
    if (auto held = perUser_.find(found->second.peer.peer.uid); held != perUser_.end() && --held->second == 0) {
        perUser_.erase(held);
    }
    ::close(found->second.peer.pidfd);
    ::close(descriptor);
    connections_.erase(found);
    delegate_.connectionEnded();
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
    authorise(connection);
}

void HelperServer::forgetOldRefusals() {
    auto now = delegate_.now();
    while (!refusalOrder_.empty() && (refusalOrder_.front().first <= now || refusals_.size() > maximumRefusals)) {
        auto found = refusals_.find(refusalOrder_.front().second);
        if (found != refusals_.end() && found->second.until == refusalOrder_.front().first) {
            refusals_.erase(found);
        }
        refusalOrder_.pop_front();
    }
}

void HelperServer::authorise(Connection& connection) {
    const auto& peer = connection.peer;
    const Subject subject{peer.peer.pid, peer.startTicks, peer.peer.uid};
    forgetOldRefusals();
    if (auto found = refusals_.find(subject); found != refusals_.end()) {
        // The same process was refused a moment ago: the same answer, without asking again.
        auto refusal = found->second;
        notice(peer.peer.uid, "refused a purge for " + who(peer.peer) + ": " + refusal.detail + " (remembered)");
        send(connection, wire::encode(wire::Reply::status(refusal.status)));
        close(connection.descriptor);
        return;
    }
    auto now = delegate_.now();
    connection.stage = Stage::authorising;
    connection.deadline = now + limits_.authorisationDeadline;
    ConnectionId id{connection.descriptor, connection.serial};
    // The same process is being asked about already: its answer serves this
    // request too. A check older than a deadline is not waited for.
    auto& asking = asking_[subject];
    bool underWay = asking.check != 0 && now - asking.asked < limits_.authorisationDeadline;
    if (!underWay) {
        asking = {nextCheck_++, now, {}};
    }
    asking.waiting.push_back(id);
    if (underWay) {
        return;
    }
    authority_.check({peer.pidfd, peer.peer.pid, peer.startTicks, peer.peer.uid}, limits_.authorisationDeadline,
                     [mailbox = mailbox_, subject, check = asking.check](Authority::Verdict verdict) {
                         mailbox->post({Completion::Kind::authorised, subject, check, std::move(verdict), 0});
                     });
}

void HelperServer::finishWork() {
    for (auto& completion : mailbox_->take()) {
        if (completion.kind == Completion::Kind::authorised) {
            auto asking = asking_.find(completion.subject);
            if (asking == asking_.end() || asking->second.check != completion.check) {
                continue; // an answer that came after its check was given up
            }
            auto waiting = std::move(asking->second.waiting);
            asking_.erase(asking);
            // A request already answered (its deadline passed) finds no one.
            for (auto id : waiting) {
                if (auto* connection = find(id); connection && connection->stage == Stage::authorising) {
                    authorised(*connection, completion.verdict);
                }
            }
            continue;
        }
        purge_.join();
        purgeRunning_ = false;
        lastPurgeEnded_ = delegate_.now();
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
    if (verdict.answer == Authority::Answer::authorised) {
        startOrJoinPurge(connection);
        return;
    }
    refuse(connection,
           verdict.answer == Authority::Answer::notAuthorised ? wire::notAuthorisedStatus
                                                              : wire::authorityUnavailableStatus,
           verdict.detail);
}

void HelperServer::refuse(Connection& connection, std::int32_t status, const std::string& detail) {
    const auto& peer = connection.peer;
    forgetOldRefusals();
    auto until = delegate_.now() + limits_.refusalMemory;
    Subject subject{peer.peer.pid, peer.startTicks, peer.peer.uid};
    refusals_[subject] = {status, detail, until};
    refusalOrder_.emplace_back(until, subject);
    notice(peer.peer.uid, "refused a purge for " + who(peer.peer) + ": " + detail);
    send(connection, wire::encode(wire::Reply::status(status)));
    close(connection.descriptor);
}

void HelperServer::startOrJoinPurge(Connection& connection) {
    connection.stage = Stage::waitingForPurge;
    if (purgeRunning_) {
        purgeWaiters_.emplace_back(connection.descriptor, connection.serial);
        return;
    }
    if (lastPurgeEnded_ && delegate_.now() - *lastPurgeEnded_ < limits_.minimumInterval) {
        answer(connection, wire::tooSoonStatus);
        return;
    }
    purgeRunning_ = true;
    purgeWaiters_.emplace_back(connection.descriptor, connection.serial);
    purge_ = std::thread([mailbox = mailbox_, service = service_] {
        auto status = service->purgeMemory();
        mailbox->post({Completion::Kind::purged, {}, 0, {}, status});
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

std::optional<HelperServer::TimePoint> HelperServer::nextDeadline() const {
    std::optional<TimePoint> earliest;
    for (const auto& [descriptor, connection] : connections_) {
        std::optional<TimePoint> deadline;
        if (connection.stage == Stage::reading) {
            deadline = connection.readSince + limits_.readTimeout;
        } else if (connection.stage == Stage::authorising) {
            deadline = connection.deadline;
        }
        if (deadline && (!earliest || *deadline < *earliest)) {
            earliest = deadline;
        }
    }
    return earliest;
}

void HelperServer::closeLate() {
    auto now = delegate_.now();
    std::vector<ConnectionId> silent;
    std::vector<ConnectionId> unanswered;
    for (const auto& [descriptor, connection] : connections_) {
        if (connection.stage == Stage::reading && connection.readSince + limits_.readTimeout <= now) {
            silent.emplace_back(descriptor, connection.serial);
        } else if (connection.stage == Stage::authorising && connection.deadline <= now) {
            unanswered.emplace_back(descriptor, connection.serial);
        }
    }
    for (auto id : unanswered) {
        if (auto* connection = find(id)) {
            refuse(*connection, wire::authorityUnavailableStatus,
                   "the authority did not answer within " + milliseconds(limits_.authorisationDeadline));
        }
    }
    for (auto id : silent) {
        // What it did send is read first: a request that came while the
        // helper was busy elsewhere is handled, not timed out.
        if (auto* connection = find(id)) {
            readFrom(*connection);
        }
        if (auto* connection = find(id); connection && connection->stage == Stage::reading) {
            notice(connection->peer.peer.uid, "closed a connection from " + who(connection->peer.peer) +
                                                  ": no request within " + milliseconds(limits_.readTimeout));
            close(connection->descriptor);
        }
    }
}

} // namespace deruzev::helper
