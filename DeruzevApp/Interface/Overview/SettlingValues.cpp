#include "Interface/Overview/SettlingValues.h"

#include <algorithm>
#include <set>

namespace deruzev {

SettlingValues::SettlingValues(Timers& timers, std::function<void()> onFrame, const Motion& motion)
    : onFrame_(std::move(onFrame)), motion_(motion), timers_(&timers) {}

SettlingValues::~SettlingValues() { timers_->cancel(frame_); }

void SettlingValues::setTarget(const std::string& key, double target) {
    const auto now = timers_->now();
    auto found = entries_.find(key);
    if (found == entries_.end()) {
        entries_.emplace(key, Entry{target, target, now});
        return;
    }
    auto& entry = found->second;
    if (entry.to == target) {
        return;
    }
    entry.from = valueOf(entry, now);
    entry.to = target;
    entry.start = now;
    scheduleFrame();
}

void SettlingValues::keepOnly(const std::vector<std::string>& keys) {
    const std::set<std::string> kept(keys.begin(), keys.end());
    std::erase_if(entries_, [&](const auto& entry) { return !kept.contains(entry.first); });
}

double SettlingValues::value(const std::string& key) const {
    const auto found = entries_.find(key);
    return found == entries_.end() ? 0 : valueOf(found->second, timers_->now());
}

double SettlingValues::target(const std::string& key) const {
    const auto found = entries_.find(key);
    return found == entries_.end() ? 0 : found->second.to;
}

bool SettlingValues::isMoving() const {
    const auto now = timers_->now();
    return std::any_of(entries_.begin(), entries_.end(), [&](const auto& entry) { return moves(entry.second, now); });
}

bool SettlingValues::moves(const Entry& entry, Timers::Clock::time_point now) const {
    return entry.from != entry.to && now - entry.start < std::chrono::milliseconds(motion_.durationMilliseconds);
}

double SettlingValues::valueOf(const Entry& entry, Timers::Clock::time_point now) const {
    if (!moves(entry, now)) {
        return entry.to;
    }
    const double elapsed = std::chrono::duration<double, std::milli>(now - entry.start).count();
    const double progress = std::clamp(elapsed / motion_.durationMilliseconds, 0.0, 1.0);
    return entry.from + (entry.to - entry.from) * motion_.curve.valueForProgress(progress);
}

void SettlingValues::scheduleFrame() {
    if (frame_ != 0 || !isMoving()) {
        return;
    }
    frame_ = timers_->after(frameInterval, [this] { frame(); });
}

void SettlingValues::frame() {
    frame_ = 0;
    if (onFrame_) {
        onFrame_();
    }
    scheduleFrame();
}

} // namespace deruzev
