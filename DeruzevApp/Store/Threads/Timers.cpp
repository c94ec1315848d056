#include "Store/Threads/Timers.h"

#include <QObject>
#include <QTimerEvent>
#include <algorithm>
#include <unordered_map>

namespace deruzev {
namespace {

// Every timer is one id of a single object's: an animation asking for a
// frame sixty times a second costs a timer registration, not an object, a
// connection and a deferred deletion each time.
class LiveTimers final : public QObject, public Timers {
public:
    Clock::time_point now() const override { return Clock::now(); }

    Handle after(std::chrono::milliseconds delay, std::function<void()> action) override {
        const Handle handle = ++last_;
        // A time already past runs at the next turn of the event loop.
        const int id = startTimer(std::max(delay, std::chrono::milliseconds(0)), Qt::PreciseTimer);
        if (id == 0) {
            return 0;
        }
        running_.emplace(id, Running{handle, std::move(action)});
        ids_.emplace(handle, id);
        return handle;
    }

    void cancel(Handle handle) override {
        const auto found = ids_.find(handle);
        if (found == ids_.end()) {
            return;
        }
        killTimer(found->second);
        running_.erase(found->second);
        ids_.erase(found);
    }

protected:
    void timerEvent(QTimerEvent* event) override {
        const int id = event->timerId();
        killTimer(id);
        const auto found = running_.find(id);
        if (found == running_.end()) {
            return;
        }
        // Forget the timer first: the action may schedule or cancel others,
        // and the event loop may hand this id out again at once.
        auto action = std::move(found->second.action);
        ids_.erase(found->second.handle);
        running_.erase(found);
        action();
    }

private:
    struct Running {
        Handle handle;
        std::function<void()> action;
    };
    Handle last_ = 0;
    std::unordered_map<int, Running> running_;
    std::unordered_map<Handle, int> ids_;
};

} // namespace

Timers& Timers::live() {
    static LiveTimers* timers = new LiveTimers();
    return *timers;
}

} // namespace deruzev
