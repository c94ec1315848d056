#pragma once

#include "DeruzevHelper/HelperService.h"
#include "DeruzevHelper/ListenerDelegate.h"
#include "DeruzevHelper/PeerCheck.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace deruzev::helper {

// The helper's main loop: one thread waits (epoll) on the listening socket,
// the open connections and the purges' completions, and keeps the connection
// count. Each accepted peer is checked before anything is read from it; a
// refused peer is closed unread and unanswered, logged once, and counted as
// a connection that ended. Each request runs its purge on a thread of its
// own; the reply is sent from the main thread. Malformed input gets one error
// reply and a close; a peer that stops mid-message is closed silently;
// nothing a peer sends ends the helper.
class HelperServer {
public:
    HelperServer(int listener, PeerCheck check, HelperService service, ListenerDelegate& delegate);
    ~HelperServer();
    HelperServer(const HelperServer&) = delete;
    HelperServer& operator=(const HelperServer&) = delete;

    // Serves until an idle check finds no open connection; answers the exit
    // status (0), or 1 when the loop itself cannot run.
    int run();

    // Makes `run` return 0 soon, from any thread (tests).
    void requestStop();

private:
    struct Connection {
        int descriptor = -1;
        std::string received;
        bool watched = false;
        std::thread purge;
    };
    struct Completion {
        int descriptor;
        std::int32_t status;
    };

    void acceptAll();
    void readFrom(Connection& connection);
    // Handles whole requests already received; false when the connection was closed.
    bool handleReceived(Connection& connection);
    void finishPurges();
    void watch(Connection& connection, bool on);
    bool send(const Connection& connection, const std::string& bytes);
    void close(int descriptor);

    int listener_;
    PeerCheck check_;
    std::shared_ptr<const HelperService> service_;
    ListenerDelegate& delegate_;
    int epoll_ = -1;
    int wakeup_ = -1;
    std::atomic<bool> stopRequested_{false};
    std::map<int, Connection> connections_;
    std::mutex completionsMutex_;
    std::vector<Completion> completions_;
};

} // namespace deruzev::helper
