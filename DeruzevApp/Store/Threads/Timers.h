#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace deruzev {

// The clock and the one-shot timers of the interface's guards, on the main
// (UI) thread. Guards take one so that tests can run them on a fake clock.
class Timers {
public:
    using Clock = std::chrono::steady_clock;
    // Zero is never a handle: it stands for "no timer".
    using Handle = std::uint64_t;

    virtual ~Timers() = default;

    // The monotonic time now.
    virtual Clock::time_point now() const = 0;
    // Runs `action` once, `delay` from now, on the main thread.
    virtual Handle after(std::chrono::milliseconds delay, std::function<void()> action) = 0;
    // The timer does not run; a handle that already ran or is zero is ignored.
    virtual void cancel(Handle handle) = 0;

    // Real time and the event loop's timers.
    static Timers& live();
};

} // namespace deruzev
