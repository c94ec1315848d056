#pragma once

#include "DeruzevHelper/Authority.h"
#include "DeruzevHelper/HelperService.h"
#include "DeruzevHelper/ListenerDelegate.h"
#include "DeruzevHelper/PeerCheck.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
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
// Each accepted peer is checked before anything is read from it (PeerCheck,
// a first filter); a refused peer is closed unread and unanswered, logged
// once, and counted as a connection that ended. Each request is then
// authorised on its own with the peer process as the subject (Authority, on
// a worker thread, one check at a time); a refused one gets the status EPERM
// and is logged. Malformed input gets one error reply and a close; a peer
// that stops mid-message is closed silently; nothing a peer sends ends the
// helper.
//
// Bounds: at most one purge runs at a time, on a thread of its own; requests
// authorised while it runs share its status; a request within
// `minimumInterval` of the end of the last purge gets that purge's status
// without another one. At most `maximumConnections` are open at once; later
// peers wait in the socket's queue until one ends. A connection that has not
// sent a whole request `readTimeout` after it was accepted or last answered is
// closed, so a silent peer cannot keep the helper from its idle exit.
class HelperServer {
public:
    struct Limits {
        std::size_t maximumConnections = 64;
        std::chrono::milliseconds readTimeout = std::chrono::seconds(5);
        std::chrono::milliseconds minimumInterval = std::chrono::seconds(10);
    };

    // The status a request gets when the authority refuses it.
    static constexpr std::int32_t refusedStatus = 1; // EPERM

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
        std::uint64_t serial = 0; // tells apart connections that reuse a descriptor
        PeerCheck::Accepted peer;
        std::string received;
        bool watched = false;
        Stage stage = Stage::reading;
        TimePoint readSince; // the accept, or the last reply
    };
    using ConnectionId = std::pair<int, std::uint64_t>;
    struct Job {
        ConnectionId id;
        Authority::Subject subject; // its pidfd is the job's own
    };
    struct Completion {
        enum class Kind { authorised, purged } kind;
        ConnectionId id;
        Authority::Verdict verdict;
        std::int32_t status = 0;
    };

    void acceptAll();
    void watchListener(bool on);
    void readFrom(Connection& connection);
    // Handles a whole request already received, if there is one.
    void handleReceived(Connection& connection);
    void finishWork();
    void authorised(Connection& connection, const Authority::Verdict& verdict);
    void startOrJoinPurge(Connection& connection);
    // Sends a status and reads the connection again; closes it when the send fails.
    void answer(Connection& connection, std::int32_t status);
    void closeTimedOut();
    std::optional<TimePoint> nextReadDeadline() const;
    void watch(Connection& connection, bool on);
    bool send(const Connection& connection, const std::string& bytes);
    void close(int descriptor);
    Connection* find(ConnectionId id);
    void post(Completion completion);
    void authoriseLoop();

    int listener_;
    PeerCheck check_;
    std::shared_ptr<const HelperService> service_;
    Authority& authority_;
    ListenerDelegate& delegate_;
    Limits limits_;
    int epoll_ = -1;
    int wakeup_ = -1;
    bool listenerWatched_ = false;
    std::optional<TimePoint> acceptPausedUntil_;
    std::atomic<bool> stopRequested_{false};
    std::uint64_t nextSerial_ = 1;
    std::map<int, Connection> connections_;

    // The purge: one at a time, and who waits for it.
    std::thread purge_;
    bool purgeRunning_ = false;
    std::vector<ConnectionId> purgeWaiters_;
    std::optional<TimePoint> lastPurgeEnded_;
    std::int32_t lastPurgeStatus_ = 0;

    std::mutex completionsMutex_;
    std::vector<Completion> completions_;

    // The authorisations, one at a time on their own thread.
    std::mutex jobsMutex_;
    std::condition_variable jobsReady_;
    std::deque<Job> jobs_;
    bool stopJobs_ = false;
    std::thread authoriser_;
};

} // namespace deruzev::helper
