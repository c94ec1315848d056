#pragma once

#include <QObject>
#include <chrono>
#include <functional>
#include <memory>

class QSocketNotifier;

namespace deruzev {

// A one-shot wake-up after a delay, on the thread that armed it.
class OneShotTimer {
public:
    virtual ~OneShotTimer() = default;
    // Replaces any wake-up still armed.
    virtual void arm(std::chrono::milliseconds delay, std::function<void()> wake) = 0;
};

// The live one-shot timer: a timerfd on the boot clock, which keeps counting
// while the machine is suspended. However long the machine slept, an armed
// timer wakes once; nothing fires again until it is armed again.
class BootTimer final : public QObject, public OneShotTimer {
public:
    explicit BootTimer(QObject* parent = nullptr);
    ~BootTimer() override;
    BootTimer(const BootTimer&) = delete;
    BootTimer& operator=(const BootTimer&) = delete;

    // Without a timer descriptor (it could not be made) nothing ever wakes;
    // that is logged once when made.
    void arm(std::chrono::milliseconds delay, std::function<void()> wake) override;
    // Whether a wake-up is still to come, as the kernel sees it.
    bool isArmed() const;

private:
    void fired();

    int descriptor_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::function<void()> wake_;
};

} // namespace deruzev
