#include "Platform/ThreadPriority.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace duruzivoza::ThreadPriority {

namespace {

// From linux/ioprio.h, which not every C library exposes.
constexpr int ioprioWhoProcess = 1;
constexpr int ioprioClassBestEffort = 2;
constexpr int ioprioClassShift = 13;

} // namespace

bool lowerForBackgroundWork() {
    auto thread = static_cast<id_t>(::syscall(SYS_gettid));
    // On Linux the nice value belongs to the thread named by its id. A thread
    // that already runs lower stays as low.
    errno = 0;
    int current = ::getpriority(PRIO_PROCESS, thread);
    int nice = errno == 0 && current > 10 ? current : 10;
    bool niced = ::setpriority(PRIO_PROCESS, thread, nice) == 0;
    int priority = (ioprioClassBestEffort << ioprioClassShift) | 7;
    bool ioLowered = ::syscall(SYS_ioprio_set, ioprioWhoProcess, static_cast<int>(thread), priority) == 0;
    return niced && ioLowered;
}

int currentThread() { return static_cast<int>(::syscall(SYS_gettid)); }

bool restoreNormalIO(int thread) {
    // Class "none", level 0: the scheduler derives the priority from the nice value.
    return ::syscall(SYS_ioprio_set, ioprioWhoProcess, thread, 0) == 0;
}

int ioPriority() { return static_cast<int>(::syscall(SYS_ioprio_get, ioprioWhoProcess, currentThread())); }

bool setIOPriority(int priority) { return ::syscall(SYS_ioprio_set, ioprioWhoProcess, currentThread(), priority) == 0; }

} // namespace duruzivoza::ThreadPriority
