#pragma once

#include <cstdint>
#include <memory>

namespace duruzivoza {

// The few questions about processes that are not answered by reading files
// below /proc: whether this user may signal a process, and the kernel's clock
// and page units. The process table takes one so that tests reading a fake
// process tree never send anything to a real process.
class ProcessProbe {
public:
    virtual ~ProcessProbe() = default;

    // A null signal to the pid succeeds: the process exists and this user may
    // signal it.
    virtual bool canSignal(std::int32_t pid) const = 0;
    // Clock ticks per second of the start times in /proc/<pid>/stat.
    virtual long clockTicksPerSecond() const = 0;
    // Bytes per page of the counts in /proc/<pid>/statm.
    virtual long pageSize() const = 0;
    // The number of processors the kernel keeps per-processor counts for;
    // unless overridden, this system's.
    virtual long processorCount() const;
    // The real user id of this process: running checks look only at the
    // processes of this user.
    virtual std::uint32_t userID() const = 0;

    // The probe of the running system.
    static std::shared_ptr<const ProcessProbe> live();
};

} // namespace duruzivoza
