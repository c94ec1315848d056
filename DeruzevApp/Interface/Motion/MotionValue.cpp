#include "Interface/Motion/MotionValue.h"

#include "Interface/Motion/MotionPreference.h"

#include <algorithm>

namespace deruzev {

MotionValue::MotionValue(Timers& timers, double value, const Motion& motion, std::function<void()> onFrame)
    : motion_(motion), onFrame_(std::move(onFrame)), timers_(&timers), from_(value), to_(value),
      start_(timers_->now()) {}

MotionValue::~MotionValue() { timers_->cancel(frame_); }

void MotionValue::setShownTest(std::function<bool()> isShown) { isShown_ = std::move(isShown); }

bool MotionValue::isShown() const { return !isShown_ || isShown_(); }

void MotionValue::moveTo(double target, bool animated) {
    const auto now = timers_->now();
    if (target == to_ && (animated || !movesAt(now))) {
        return;
    }
    const bool moving =
        animated && isShown() && !MotionPreference::shared().isReduced() && motion_.durationMilliseconds > 0;
    from_ = moving ? valueAt(now) : target;
    to_ = target;
    start_ = now;
    if (!moving) {
        timers_->cancel(frame_);
        frame_ = 0;
    }
    announce();
    scheduleFrame();
}

void MotionValue::finish() {
    if (!isMoving()) {
        return;
    }
    from_ = to_;
    timers_->cancel(frame_);
    frame_ = 0;
    announce();
}

double MotionValue::value() const { return valueAt(timers_->now()); }

bool MotionValue::isMoving() const { return movesAt(timers_->now()); }

bool MotionValue::movesAt(Timers::Clock::time_point now) const {
    return from_ != to_ && now - start_ < std::chrono::milliseconds(motion_.durationMilliseconds);
}

double MotionValue::valueAt(Timers::Clock::time_point now) const {
    if (!movesAt(now)) {
        return to_;
    }
    const double elapsed = std::chrono::duration<double, std::milli>(now - start_).count();
    const double progress = std::clamp(elapsed / motion_.durationMilliseconds, 0.0, 1.0);
    return from_ + (to_ - from_) * motion_.curve.valueForProgress(progress);
}

void MotionValue::scheduleFrame() {
    if (frame_ != 0 || !isMoving()) {
        return;
    }
    // The last frame comes exactly at the end, so the movement lands on time.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(
        std::chrono::milliseconds(motion_.durationMilliseconds) - (timers_->now() - start_));
    const auto delay = std::clamp(left, std::chrono::milliseconds(1), std::chrono::milliseconds(frameInterval));
    frame_ = timers_->after(delay, [this] { frame(); });
}

void MotionValue::frame() {
    frame_ = 0;
    if (!isShown()) {
        from_ = to_;
    }
    announce();
    scheduleFrame();
}

void MotionValue::announce() {
    if (onFrame_) {
        onFrame_();
    }
}

} // namespace deruzev
