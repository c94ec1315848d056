#include "Store/Threads/BootTimer.h"

#include "Support/CleanerLog.h"

#include <sys/timerfd.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace deruzev {

BootTimer::BootTimer(QObject* parent) : QObject(parent) {
    descriptor_ = ::timerfd_create(CLOCK_BOOTTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (descriptor_ < 0) {
        duruzivoza::CleanerLog::app().error("watch timer not made: %{public}s", {std::string(std::strerror(errno))});
        return;
    }
    notifier_ = std::make_unique<QSocketNotifier>(descriptor_, QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { fired(); });
}

BootTimer::~BootTimer() {
    notifier_.reset();
    if (descriptor_ >= 0) {
        ::close(descriptor_);
    }
}

void BootTimer::arm(std::chrono::milliseconds delay, std::function<void()> wake) {
    if (descriptor_ < 0) {
        return;
    }
    wake_ = std::move(wake);
    // A zero value would disarm the timer: wake after one nanosecond instead.
    const auto nanoseconds = std::max<std::int64_t>(std::chrono::nanoseconds(delay).count(), 1);
    itimerspec when{};
    when.it_value.tv_sec = static_cast<time_t>(nanoseconds / 1'000'000'000);
    when.it_value.tv_nsec = static_cast<long>(nanoseconds % 1'000'000'000);
    if (::timerfd_settime(descriptor_, 0, &when, nullptr) != 0) {
        duruzivoza::CleanerLog::app().error("watch timer not armed: %{public}s", {std::string(std::strerror(errno))});
    }
}

bool BootTimer::isArmed() const {
    itimerspec current{};
    if (descriptor_ < 0 || ::timerfd_gettime(descriptor_, &current) != 0) {
        return false;
    }
    return current.it_value.tv_sec != 0 || current.it_value.tv_nsec != 0;
}

void BootTimer::fired() {
    std::uint64_t expirations = 0;
    if (::read(descriptor_, &expirations, sizeof expirations) != static_cast<ssize_t>(sizeof expirations)) {
        return; // nothing due (re-armed meanwhile)
    }
    if (auto wake = std::move(wake_)) {
        wake_ = nullptr;
        wake();
    }
}

} // namespace deruzev
