#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <optional>

namespace deruzev::helper {

// The helper's connection count and its idle exit. Every time the count
// falls to zero a check is scheduled `idleExit` later; the first check that
// finds the count at zero ends the program. A check that comes due while
// connections are open does nothing. Used only on the main thread.
class ListenerDelegate {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    using Clock = std::function<TimePoint()>;

    static constexpr std::chrono::seconds idleExit{10};

    // The clock is monotonic; tests pass their own. One check is scheduled
    // at start-up as well, so a helper started for a connection that never
    // reached it does not stay for good.
    explicit ListenerDelegate(Clock clock = [] { return std::chrono::steady_clock::now(); });

    void connectionOpened();
    void connectionEnded();
    int openConnections() const { return openConnections_; }
    TimePoint now() const { return clock_(); }

    // When the earliest pending check comes due; absent when none is pending.
    std::optional<TimePoint> nextCheck() const;
    // Runs every check now due; true when one found no open connection and
    // the program is to end with status 0.
    bool runDueChecks();

private:
    Clock clock_;
    int openConnections_ = 0;
    std::deque<TimePoint> checks_;
};

} // namespace deruzev::helper
