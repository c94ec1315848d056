#pragma once

#include <QObject>
#include <functional>
#include <memory>

class QSocketNotifier;

namespace deruzev {

class MainThreadMailbox;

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

    // Makes an owner's `wake` and `mailbox` (both its members, which it
    // keeps together and closes the mailbox of before they go): jobs posted
    // from any thread run on the thread calling this, woken through the
    // counter, or, when none could be made, by a queued call on `context`
    // (the wake itself when none is given).
    static void attach(std::unique_ptr<EventWake>& wake, std::shared_ptr<MainThreadMailbox>& mailbox,
                       QObject* context = nullptr);

private:
    int descriptor_ = -1;
    std::function<void()> onWake_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace deruzev
