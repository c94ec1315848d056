#include "DeruzevHelper/ListenerDelegate.h"

namespace deruzev::helper {

ListenerDelegate::ListenerDelegate(Clock clock) : clock_(std::move(clock)) { checks_.push_back(clock_() + idleExit); }

void ListenerDelegate::connectionOpened() { ++openConnections_; }

void ListenerDelegate::connectionEnded() {
    if (openConnections_ > 0) {
        --openConnections_;
    }
    if (openConnections_ == 0) {
        checks_.push_back(clock_() + idleExit);
    }
}

std::optional<ListenerDelegate::TimePoint> ListenerDelegate::nextCheck() const {
    if (checks_.empty()) {
        return std::nullopt;
    }
    return checks_.front();
}

bool ListenerDelegate::runDueChecks() {
    auto now = clock_();
    bool ends = false;
    while (!checks_.empty() && checks_.front() <= now) {
        checks_.pop_front();
        if (openConnections_ == 0) {
            ends = true;
        }
    }
    return ends;
}

} // namespace deruzev::helper
