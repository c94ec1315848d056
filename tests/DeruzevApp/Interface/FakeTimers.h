#pragma once

#include "Store/Threads/Timers.h"

#include <map>
#include <utility>

namespace deruzev::test {

// A clock that moves only when the test says so; timers fire in time order
// as it passes them.
class FakeTimers final : public Timers {
public:
    using Milliseconds = std::chrono::milliseconds;

    Clock::time_point now() const override { return now_; }

    Handle after(Milliseconds delay, std::function<void()> action) override {
        const Handle handle = ++last_;
        pending_.emplace(handle, Pending{now_ + delay, std::move(action)});
        return handle;
    }

    void cancel(Handle handle) override { pending_.erase(handle); }

    // Moves the clock to `at` (from the start), firing every timer due by then.
    void advanceTo(Milliseconds at) {
        const auto target = start_ + at;
        while (true) {
            auto next = pending_.end();
            for (auto it = pending_.begin(); it != pending_.end(); ++it) {
                if (it->second.due <= target && (next == pending_.end() || it->second.due < next->second.due)) {
                    next = it;
                }
            }
            if (next == pending_.end()) {
                break;
            }
            now_ = next->second.due;
            auto action = std::move(next->second.action);
            pending_.erase(next);
            action();
        }
        now_ = target;
    }

    std::size_t pendingCount() const { return pending_.size(); }

private:
    struct Pending {
        Clock::time_point due;
        std::function<void()> action;
    };

    Clock::time_point start_{std::chrono::hours(1000)};
    Clock::time_point now_{start_};
    Handle last_ = 0;
    std::map<Handle, Pending> pending_;
};

} // namespace deruzev::test
