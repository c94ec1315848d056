#pragma once

#include "Model/RawValue.h"

#include <array>
#include <cstdint>
#include <type_traits>

namespace duruzivoza {

// How much new reclaimable space is worth a notice, in whole decimal
// gigabytes (10^9 bytes). Stored as its raw integer.
enum class WatchThreshold { oneGigabyte, fiveGigabytes, tenGigabytes };

constexpr int rawValue(WatchThreshold threshold) {
    switch (threshold) {
    case WatchThreshold::oneGigabyte:
        return 1;
    case WatchThreshold::fiveGigabytes:
        return 5;
    case WatchThreshold::tenGigabytes:
        return 10;
    }
    return 1;
}

constexpr std::array<WatchThreshold, 3> allCases(std::type_identity<WatchThreshold>) {
    return {WatchThreshold::oneGigabyte, WatchThreshold::fiveGigabytes, WatchThreshold::tenGigabytes};
}

// The identifier of a choice is its raw value.
constexpr int id(WatchThreshold threshold) { return rawValue(threshold); }

constexpr std::int64_t bytes(WatchThreshold threshold) {
    return static_cast<std::int64_t>(rawValue(threshold)) * 1'000'000'000;
}

} // namespace duruzivoza
