#pragma once

#include "Interface/Design/DesignTokens.h"
#include "Store/Threads/Timers.h"

#include <functional>

namespace deruzev {

// One number that moves to a new value on a movement's curve instead of
// jumping. A change while it moves starts from the value shown at that
// moment. Frames come from the given timers (about 60 a second, the last one
// exactly at the end) only while it moves; each frame, and every change,
// calls `onFrame`.
//
// A change lands at once when it is not to be animated, when the user wants
// reduced motion (MotionPreference), or while `isShown` answers false; a
// frame that finds the view hidden lands the movement at once too.
class MotionValue {
public:
    static constexpr std::chrono::milliseconds frameInterval{16};

    MotionValue(Timers& timers, double value, const Motion& motion, std::function<void()> onFrame = {});
    ~MotionValue();
    MotionValue(const MotionValue&) = delete;
    MotionValue& operator=(const MotionValue&) = delete;

    // Whether the view is on screen now; without one it always is.
    void setShownTest(std::function<bool()> isShown);
    void setMotion(const Motion& motion) { motion_ = motion; }

    // Moves to `target`, animated when `animated` and motion is wanted.
    void moveTo(double target, bool animated = true);
    // Lands on the target now.
    void finish();

    // The value shown now: exactly the target once the movement is over.
    double value() const;
    double target() const { return to_; }
    bool isMoving() const;

private:
    double valueAt(Timers::Clock::time_point now) const;
    bool movesAt(Timers::Clock::time_point now) const;
    bool isShown() const;
    void scheduleFrame();
    void frame();
    void announce();

    Motion motion_;
    std::function<void()> onFrame_;
    std::function<bool()> isShown_;
    Timers* timers_;
    double from_;
    double to_;
    Timers::Clock::time_point start_;
    Timers::Handle frame_ = 0;
};

} // namespace deruzev
