#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

namespace duruzivoza {

// A handle on one process, opened before anything about the process is read
// again: whatever is read after opening it and found to match names the
// process the handle was opened on, and a signal sent through it reaches that
// process or nobody, even when the pid is reused meanwhile.
class ProcessHandle {
public:
    virtual ~ProcessHandle() = default;
    // Sends a signal: 0, or the errno of the failure (ESRCH when the process
    // has exited since the handle was opened).
    virtual int send(int signal) const = 0;
};

// Opens process handles. The live form uses pidfd_open and
// pidfd_send_signal; tests replace it by a recorder.
class ProcessSignals {
public:
    virtual ~ProcessSignals() = default;

    struct Opened {
        std::unique_ptr<ProcessHandle> handle;
        // The errno when no handle could be opened (ESRCH: no such process).
        int error = 0;
    };

    virtual Opened open(std::int32_t pid) const = 0;

    static std::shared_ptr<const ProcessSignals> live();
};

// Waits for `duration` on a clock that keeps counting while the machine
// sleeps, so a grace period is never stretched by a suspend.
void sleepCountingSuspend(std::chrono::nanoseconds duration);

} // namespace duruzivoza
