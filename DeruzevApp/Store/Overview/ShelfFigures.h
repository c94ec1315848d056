#pragma once

#include "Measurement/VolumeReading.h"
#include "Model/EstimateTotal.h"

#include <string>

namespace deruzev {

// The disk shelf's figures for one volume: how much of its capacity is used,
// how much of that the findings could reclaim, how the bar draws both, and
// the line of facts under its name.
namespace ShelfFigures {

struct Shares {
    double used = 0;
    double reclaimable = 0; // never above `used`
    bool operator==(const Shares&) const = default;
};

// Both 0 for a volume without capacity; used within 0…1 (free space above
// the capacity counts as nothing used); the reclaimable share clamped at the
// used one.
Shares shares(const duruzivoza::VolumeReading& volume, const duruzivoza::EstimateTotal& reclaimable);

// The smallest length of a positive share on the bar, in points.
inline constexpr double shortestCapsule = 6;
// The drawn length of a share on a bar `width` wide: none for no share, else
// at least 6 points and never longer than the bar.
double visibleWidth(double share, double width);
// Where the reclaimable capsule starts: it ends where the used one ends,
// unless it is the longer of the two (then at the start).
double reclaimableOffset(double used, double reclaimable, double width);

// Kind, boot, read-only and cleanable (from a byte up), joined by " · ".
std::string facts(const duruzivoza::VolumeReading& volume, const duruzivoza::EstimateTotal& reclaimable);

} // namespace ShelfFigures
} // namespace deruzev
