#pragma once

#include "Interface/Design/DesignTokens.h"
#include "Store/Threads/Timers.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace deruzev {

// Numbers drawn by a painted view (meter fractions, bar shares), each keyed
// by what it belongs to, that move to a new value with a movement instead of
// jumping. A key seen for the first time shows its value at once; a change
// moves from the value shown now to the new one. Frames come from the given
// timers (about 60 a second) only while something moves; each frame calls
// `onFrame` (the view repaints).
class SettlingValues {
public:
    static constexpr std::chrono::milliseconds frameInterval{16};

    SettlingValues(Timers& timers, std::function<void()> onFrame, const Motion& motion = Brand::settle());
    ~SettlingValues();
    SettlingValues(const SettlingValues&) = delete;
    SettlingValues& operator=(const SettlingValues&) = delete;

    // The value the key moves to.
    void setTarget(const std::string& key, double target);
    // Forgets every key not listed.
    void keepOnly(const std::vector<std::string>& keys);
    // The value shown now; 0 for a key never set.
    double value(const std::string& key) const;
    double target(const std::string& key) const;
    bool isMoving() const;

private:
    struct Entry {
        double from = 0;
        double to = 0;
        Timers::Clock::time_point start;
    };
    double valueOf(const Entry& entry, Timers::Clock::time_point now) const;
    bool moves(const Entry& entry, Timers::Clock::time_point now) const;
    void scheduleFrame();
    void frame();

    std::function<void()> onFrame_;
    Motion motion_;
    Timers* timers_;
    std::map<std::string, Entry> entries_;
    Timers::Handle frame_ = 0;
};

} // namespace deruzev
