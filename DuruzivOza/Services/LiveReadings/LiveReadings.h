#pragma once

#include "Services/LiveReadings/BatteryReading.h"
#include "Services/LiveReadings/DiskReading.h"
#include "Services/LiveReadings/LiveReading.h"
#include "Services/LiveReadings/MemoryReading.h"
#include "Services/LiveReadings/NetworkThroughput.h"

#include <optional>

namespace duruzivoza {

// One complete set of the machine's live readings.
struct LiveReadings {
    LiveReading<double> processor = LiveReading<double>::pending(); // busy share, 0...1
    LiveReading<MemoryReading> memory = LiveReading<MemoryReading>::pending();
    LiveReading<DiskReading> disk = LiveReading<DiskReading>::pending();
    LiveReading<NetworkThroughput> network = LiveReading<NetworkThroughput>::pending();
    LiveReading<double> graphics = LiveReading<double>::pending(); // utilisation, 0...1
    // measured with a nil payload: the machine has no battery.
    LiveReading<std::optional<BatteryReading>> battery = LiveReading<std::optional<BatteryReading>>::pending();

    // Every slot pending: what a consumer shows before its first sample.
    static LiveReadings pending() { return {}; }

    friend bool operator==(const LiveReadings&, const LiveReadings&) = default;
};

} // namespace duruzivoza
