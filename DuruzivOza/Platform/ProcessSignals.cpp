#include "Platform/ProcessSignals.h"

#include "Platform/UniqueDescriptor.h"

#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

namespace duruzivoza {
namespace {

class PidfdHandle final : public ProcessHandle {
public:
    explicit PidfdHandle(int descriptor) : descriptor_(descriptor) {}

    int send(int signal) const override {
        if (::syscall(SYS_pidfd_send_signal, descriptor_.get(), signal, nullptr, 0) == 0) {
            return 0;
        }
        return errno;
    }

private:
    UniqueDescriptor descriptor_;
};

class LiveProcessSignals final : public ProcessSignals {
public:
    Opened open(std::int32_t pid) const override {
        if (pid <= 0) {
            return {nullptr, ESRCH};
        }
        long descriptor = ::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0);
        if (descriptor < 0) {
            return {nullptr, errno};
        }
        return {std::make_unique<PidfdHandle>(static_cast<int>(descriptor)), 0};
    }
};

} // namespace

std::shared_ptr<const ProcessSignals> ProcessSignals::live() {
    static const auto signals = std::make_shared<const LiveProcessSignals>();
    return signals;
}

void sleepCountingSuspend(std::chrono::nanoseconds duration) {
    if (duration <= std::chrono::nanoseconds::zero()) {
        return;
    }
    timespec now{};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    const auto total = std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec) + duration;
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(total);
    timespec until{static_cast<time_t>(seconds.count()), static_cast<long>((total - seconds).count())};
    // An absolute deadline: a signal that interrupts the wait does not lengthen it.
    while (::clock_nanosleep(CLOCK_BOOTTIME, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}

} // namespace duruzivoza
