#pragma once

#include "DeruzevHelper/Authority.h"
#include "DeruzevHelper/HelperService.h"
#include "DeruzevHelper/ListenerDelegate.h"
#include "DeruzevHelper/LogBudget.h"
#include "DeruzevHelper/PeerCheck.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace deruzev::helper {

// The helper's main loop: one thread waits (epoll) on the listening socket,
// the open connections and the workers' completions, and keeps the
// connection count.
//
// Accepting: at most `acceptsPerWake` peers each time the listener is ready,
// so reading keeps pace with accepting while peers flood the socket. Each
// user (uid) holds at most `connectionsPerUser` connections and all users
// together at most `maximumConnections`: a peer beyond its user's share is
// accepted and closed at once. When every place is taken, a newcomer whose
// user holds at least two fewer than the user holding the most takes the
// place of that user's longest-open connection still waiting for a request;
// otherwise it is closed at once too. A peer that hung up without sending
// anything is closed without a check. Every other peer is checked before
// anything is read from it (PeerCheck, a first filter); a refused one is
// closed unread and unanswered.
//
// Each request is authorised on its own with the peer process as the
// subject (Authority; many checks may be under way at once, one per process:
// a request whose process is being asked about already waits for that
// answer). It has one
// deadline, `authorisationDeadline` after it was read: without a verdict by
// then it is answered as the authority's silence. A refused request gets its
// status (`notAuthorisedStatus`, or `authorityUnavailableStatus` when the
// authority could not answer) and its connection is closed; the refusal is
// remembered for that process (pid, start time and uid) for `refusalMemory`
// and given again without asking. Malformed input gets one error reply and a
// close; a peer that stops mid-message is closed silently; nothing a peer
// sends ends the helper.
//
// Bounds: at most one purge runs at a time, on a thread of its own; requests
// authorised while it runs share its status; a request authorised within
// `minimumInterval` of the end of the last purge gets `tooSoonStatus`. A
// connection that has not sent a whole request `readTimeout` after it was
// accepted or last answered is closed (what it did send is read first), so a
// silent peer cannot keep the helper from its idle exit. Lines about refused
// or silent peers are limited per user (LogBudget).
class HelperServer {
public:
    struct Limits {
        std::size_t maximumConnections = 64;
        std::size_t connectionsPerUser = 4;
        std::size_t acceptsPerWake = 8;
        std::chrono::milliseconds readTimeout = std::chrono::seconds(5);
        std::chrono::milliseconds authorisationDeadline = std::chrono::seconds(10);
        std::chrono::milliseconds minimumInterval = std::chrono::seconds(10);
        std::chrono::milliseconds refusalMemory = std::chrono::seconds(5);
        // Lines about one user's refused or silent peers per window.
        std::size_t logLinesPerUser = 10;
        std::chrono::milliseconds logWindow = std::chrono::seconds(60);
    };

    HelperServer(int listener, PeerCheck check, HelperService service, Authority& authority, ListenerDelegate& delegate,
                 Limits limits);
    // With the default limits.
    HelperServer(int listener, PeerCheck check, HelperService service, Authority& authority,
                 ListenerDelegate& delegate);
    ~HelperServer();
    HelperServer(const HelperServer&) = delete;
    HelperServer& operator=(const HelperServer&) = delete;

    // Serves until an idle check finds no open connection; answers the exit
    // status (0), or 1 when the loop itself cannot run.
    int run();

    // Makes `run` return 0 soon, from any thread (tests).
    void requestStop();

private:
    using TimePoint = ListenerDelegate::TimePoint;
    enum class Stage { reading, authorising, waitingForPurge };
    struct Connection {
        int descriptor = -1;
        std::uint64_t serial = 0; // tells apart connections that reuse a descriptor; grows with each accept
        PeerCheck::Accepted peer;
        std::string received;
        bool watched = false;
        Stage stage = Stage::reading;
        TimePoint readSince; // the accept, or the last reply
        TimePoint deadline;  // of the request being authorised
    };
    using ConnectionId = std::pair<int, std::uint64_t>;
    // A peer process, by pid, start time and uid: what the authority is
    // asked about, and what a refusal is remembered for.
    struct Subject {
        pid_t pid = 0;
        std::uint64_t startTicks = 0;
        uid_t uid = 0;
        friend auto operator<=>(const Subject&, const Subject&) = default;
    };
    struct Completion {
        enum class Kind { authorised, purged } kind;
        Subject subject;
        std::uint64_t check = 0; // which check of the subject answered
        Authority::Verdict verdict;
        std::int32_t status = 0;
    };
    // A check under way and the requests of its subject that wait for it.
    struct Asking {
        std::uint64_t check = 0;
        TimePoint asked;
        std::vector<ConnectionId> waiting;
    };
    // Where the workers and the authority leave their results; it outlives
    // the server for a verdict that comes late.
    struct Mailbox {
        explicit Mailbox(int descriptor) : wakeup(descriptor) {}
        ~Mailbox();
        void post(Completion completion);
        std::vector<Completion> take();
        void close();

        const int wakeup;
        std::mutex mutex;
        std::vector<Completion> completions;
        bool open = true;
    };
    struct Refusal {
        std::int32_t status = 0;
        std::string detail;
        TimePoint until;
    };

    void acceptSome();
    void admit(int descriptor);
    bool makeRoomFor(uid_t uid);
    std::size_t heldBy(uid_t uid) const;
    void watchListener(bool on);
    void readFrom(Connection& connection);
    // Handles a whole request already received, if there is one.
    void handleReceived(Connection& connection);
    void authorise(Connection& connection);
    void finishWork();
    void authorised(Connection& connection, const Authority::Verdict& verdict);
    // Answers a refusal and closes the connection.
    void refuse(Connection& connection, std::int32_t status, const std::string& detail);
    void startOrJoinPurge(Connection& connection);
    // Sends a status and reads the connection again; closes it when the send fails.
    void answer(Connection& connection, std::int32_t status);
    void closeLate();
    std::optional<TimePoint> nextDeadline() const;
    void forgetOldRefusals();
    void watch(Connection& connection, bool on);
    bool send(const Connection& connection, const std::string& bytes);
    void close(int descriptor);
    Connection* find(ConnectionId id);
    void notice(long long uid, const std::string& message);

    int listener_;
    PeerCheck check_;
    std::shared_ptr<const HelperService> service_;
    Authority& authority_;
    ListenerDelegate& delegate_;
    Limits limits_;
    int epoll_ = -1;
    std::shared_ptr<Mailbox> mailbox_;
    bool listenerWatched_ = false;
    std::optional<TimePoint> acceptPausedUntil_;
    std::atomic<bool> stopRequested_{false};
    std::uint64_t nextSerial_ = 1;
    std::map<int, Connection> connections_;
    std::map<uid_t, std::size_t> perUser_;
    std::map<Subject, Asking> asking_;
    std::uint64_t nextCheck_ = 1;
    std::map<Subject, Refusal> refusals_;
    std::deque<std::pair<TimePoint, Subject>> refusalOrder_;
    LogBudget logBudget_;

    // The purge: one at a time, and who waits for it.
    std::thread purge_;
    bool purgeRunning_ = false;
    std::vector<ConnectionId> purgeWaiters_;
    std::optional<TimePoint> lastPurgeEnded_;
};

} // namespace deruzev::helper
