#pragma once

#include <QObject>
#include <functional>
#include <memory>

class QSocketNotifier;

namespace deruzev {

// Wakes the event loop of the thread that made it, from any thread, without
// asking Qt to do anything on the calling thread: signal() only writes to an
// event counter (a plain system call), and the loop's notifier for it runs
// `onWake` on the owning thread. Several signals before the loop looks run
// `onWake` once.
class EventWake : public QObject {
public:
    explicit EventWake(std::function<void()> onWake, QObject* parent = nullptr);
    ~EventWake() override;
    EventWake(const EventWake&) = delete;
    EventWake& operator=(const EventWake&) = delete;

    // Any thread. False when the counter could not be made.
    bool signal() const;

private:
    int descriptor_ = -1;
    std::function<void()> onWake_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace deruzev
