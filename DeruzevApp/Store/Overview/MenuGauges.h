#pragma once

#include "Services/LiveReadings/LiveReadings.h"
#include "Store/Overview/MenuGauge.h"

#include <string>
#include <vector>

namespace deruzev::MenuGauges {

// One gauge per requested kind, in the order asked; a machine without a
// battery yields no battery gauge, so the list can be shorter than `kinds`.
std::vector<MenuGauge> gauges(const duruzivoza::LiveReadings& readings, const std::vector<MenuGauge::Kind>& kinds);

// The battery gauge's detail: power state, then health, cycles and
// temperature where known, joined by " · ".
std::string batteryDetail(const duruzivoza::BatteryReading& reading);

// The whole percentage of a fraction: 0 at or below 0, at most 100, halves
// rounded away from zero.
long long percentage(double fraction);

// The number of processors the system has online (at least 1).
long long activeProcessorCount();

} // namespace deruzev::MenuGauges
