#pragma once

#include "Model/WatchInterval.h"
#include "Model/WatchThreshold.h"

#include <chrono>
#include <cstdint>
#include <optional>

namespace duruzivoza::WatchDecision {

// The three rules of one background look. One look, with one reading of the
// clock: when the watch is on, a look is due, a scan may start and no cleanup
// runs, scan everything, total the reclaimable bytes of the removable items,
// post the disk notice when `isWorthSaying`, then remember the time as the
// last look and `reportedAfterLooking` as the figure already reported.

// Never when off; always when there has been no look; otherwise when at least
// the interval has passed since the last look (exactly the interval is due).
// A last look in the future is not due until the clock passes it by the interval.
bool isDue(WatchInterval interval, std::optional<std::chrono::system_clock::time_point> lastLookedAt,
           std::chrono::system_clock::time_point now);

// Only growth since the last notice counts: true when reclaimable minus
// already reported bytes reaches the threshold.
bool isWorthSaying(std::int64_t reclaimableBytes, std::int64_t alreadyReportedBytes, WatchThreshold threshold);

// The figure to remember as already reported: the current one after a
// notice, or when it fell below the remembered one; otherwise unchanged.
std::int64_t reportedAfterLooking(std::int64_t reclaimableBytes, std::int64_t alreadyReportedBytes, bool didSay);

} // namespace duruzivoza::WatchDecision
