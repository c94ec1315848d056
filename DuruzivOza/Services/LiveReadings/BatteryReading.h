#pragma once

#include <optional>

namespace duruzivoza {

// The internal battery at one reading.
struct BatteryReading {
    double chargeFraction = 0; // of the present full capacity, at most 1
    bool isCharging = false;
    bool isOnPower = false;               // the machine runs on external power
    std::optional<double> healthFraction; // present full over design capacity, at most 1
    std::optional<int> cycleCount;
    std::optional<double> temperatureCelsius;

    friend bool operator==(const BatteryReading&, const BatteryReading&) = default;
};

} // namespace duruzivoza
