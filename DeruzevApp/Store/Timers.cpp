#include "Store/Timers.h"

#include <QObject>
#include <QTimer>
#include <map>
#include <memory>

namespace deruzev {
namespace {

class LiveTimers final : public Timers {
public:
    Clock::time_point now() const override { return Clock::now(); }

    Handle after(std::chrono::milliseconds delay, std::function<void()> action) override {
        const Handle handle = ++last_;
        auto timer = std::make_unique<QTimer>();
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer.get(), &QTimer::timeout, [this, handle, action = std::move(action)] {
            // Forget the timer first: the action may schedule or cancel others.
            auto found = timers_.find(handle);
            if (found == timers_.end()) {
                return;
            }
            found->second.release()->deleteLater();
            timers_.erase(found);
            action();
        });
        timer->start(delay);
        timers_.emplace(handle, std::move(timer));
        return handle;
    }

    void cancel(Handle handle) override { timers_.erase(handle); }

private:
    Handle last_ = 0;
    std::map<Handle, std::unique_ptr<QTimer>> timers_;
};

} // namespace

Timers& Timers::live() {
    static LiveTimers* timers = new LiveTimers();
    return *timers;
}

} // namespace deruzev
