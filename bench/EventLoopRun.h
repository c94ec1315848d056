// What the benchmarks that run the application's widgets share: this
// process's processor time, and stretches of the event loop.
#pragma once

#include <sys/resource.h>

#include <QEventLoop>
#include <QTimer>
#include <chrono>

namespace bench {

// The processor time this process has used so far, user and system, in
// seconds.
inline double processorSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& value) { return static_cast<double>(value.tv_sec) + value.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Runs the event loop for `seconds`, on a precise timer (a coarse one, Qt's
// default from two seconds on, may end 5 % early or late); answers the
// seconds that really went by.
inline double runEventLoop(double seconds) {
    const auto start = std::chrono::steady_clock::now();
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(seconds * 1000), Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace bench
