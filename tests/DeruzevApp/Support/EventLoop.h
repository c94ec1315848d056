#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>
#include <chrono>
#include <functional>

namespace deruzev::test {

// Runs the event loop until the condition holds or the deadline passes;
// answers whether it holds. A short timer keeps the loop turning so that
// conditions changed by other threads are seen; nothing sleeps.
inline bool runUntil(const std::function<bool()>& condition,
                     std::chrono::milliseconds deadline = std::chrono::seconds(20)) {
    QDeadlineTimer timer(deadline);
    QTimer heartbeat;
    heartbeat.start(2);
    while (!condition()) {
        if (timer.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Runs the event loop until every event posted so far has been handled.
inline void settle() {
    bool done = false;
    QTimer::singleShot(0, [&] { done = true; });
    runUntil([&] { return done; });
}

} // namespace deruzev::test
