#pragma once

#include "Modules/Network/ProcessTraffic.h"
#include "Modules/Network/TrafficReading.h"
#include "Support/EngineError.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <semaphore>
#include <stop_token>
#include <thread>
#include <vector>

namespace duruzivoza {

// How the traffic monitor spaces its readings; tests replace the clock and the wait.
struct TrafficMonitorTiming {
    using Clock = std::chrono::steady_clock;
    using Wake = std::counting_semaphore<>;

    // The clock the intervals are measured on.
    std::function<Clock::time_point()> now = [] { return Clock::now(); };
    // Waits at most the given time for `wake`; a signal ends the wait early.
    std::function<void(Wake& wake, std::chrono::duration<double> atMost)> wait =
        [](Wake& wake, std::chrono::duration<double> atMost) {
            (void)wake.try_acquire_for(std::chrono::duration_cast<std::chrono::nanoseconds>(atMost));
        };
    // Seconds after the first reading of a loop, and after every later one.
    double firstInterval = 1.0;
    double readingInterval = 5.0;
};

// Reads every process's TCP byte counters every few seconds while someone
// listens, and hands each reading to a callback. The first two readings are
// one second apart (so rates can be shown quickly), later ones five seconds;
// a reading that takes longer than its interval is followed by the next at
// once. The monitor keeps no history.
//
// One worker thread per monitor runs the loops one after another; every
// start() and stop() retires the running loop, which ends at its next check.
// A failed reading ends its loop with one failure callback. Both callbacks
// run on the worker thread; none runs after the destructor has returned.
class TrafficMonitor {
public:
    using Clock = TrafficMonitorTiming::Clock;
    using SampleHandler =
        std::function<void(const std::vector<ProcessTraffic>&, std::chrono::system_clock::time_point)>;
    using FailureHandler = std::function<void(const EngineError&)>;
    using Wake = TrafficMonitorTiming::Wake;

    static constexpr double firstInterval = 1.0;
    static constexpr double readingInterval = 5.0;

    using Timing = TrafficMonitorTiming;

    // Without a reading, the live one: the kernel's socket counters.
    TrafficMonitor(SampleHandler onSample, FailureHandler onFailure,
                   std::shared_ptr<const TrafficReading> reading = nullptr, Timing timing = Timing());
    ~TrafficMonitor();

    TrafficMonitor(const TrafficMonitor&) = delete;
    TrafficMonitor& operator=(const TrafficMonitor&) = delete;

    void start();
    // Retires the running loop, ends a reading in progress and cuts a wait short.
    void stop();

private:
    void work();
    void runLoop(std::uint64_t generation);
    bool readOnce(std::uint64_t generation);
    void report(std::uint64_t generation, const EngineError& error);
    bool isCurrent(std::uint64_t generation);

    SampleHandler onSample_;
    FailureHandler onFailure_;
    std::shared_ptr<const TrafficReading> reading_;
    Timing timing_;

    std::mutex lock_;
    std::uint64_t generation_ = 0;
    // The reading in progress: what stop() ends.
    std::optional<std::stop_source> current_;
    std::deque<std::uint64_t> pending_;
    bool ending_ = false;
    std::condition_variable queued_;
    Wake wake_{0};
    std::thread worker_;
};

} // namespace duruzivoza
