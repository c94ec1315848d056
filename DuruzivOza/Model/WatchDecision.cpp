#include "Model/WatchDecision.h"

#include <limits>

namespace duruzivoza::WatchDecision {

bool isDue(WatchInterval interval, std::optional<std::chrono::system_clock::time_point> lastLookedAt,
           std::chrono::system_clock::time_point now) {
    auto required = seconds(interval);
    if (!required) {
        return false;
    }
    if (!lastLookedAt) {
        return true;
    }
    double elapsed = std::chrono::duration<double>(now - *lastLookedAt).count();
    return elapsed >= *required;
}

bool isWorthSaying(std::int64_t reclaimableBytes, std::int64_t alreadyReportedBytes, WatchThreshold threshold) {
    // reclaimable − reported ≥ threshold, compared without overflowing.
    std::int64_t needed = bytes(threshold);
    if (alreadyReportedBytes > std::numeric_limits<std::int64_t>::max() - needed) {
        return false;
    }
    return reclaimableBytes >= alreadyReportedBytes + needed;
}

std::int64_t reportedAfterLooking(std::int64_t reclaimableBytes, std::int64_t alreadyReportedBytes, bool didSay) {
    if (didSay || reclaimableBytes < alreadyReportedBytes) {
        return reclaimableBytes;
    }
    return alreadyReportedBytes;
}

} // namespace duruzivoza::WatchDecision
