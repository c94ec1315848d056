#pragma once

#include "Model/RawValue.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace duruzivoza {

// How often the background watch looks at the disk. Stored as its raw text.
enum class WatchInterval { off, daily, weekly };

constexpr std::string_view rawValue(WatchInterval interval) {
    switch (interval) {
    case WatchInterval::off:
        return "off";
    case WatchInterval::daily:
        return "daily";
    case WatchInterval::weekly:
        return "weekly";
    }
    return "off";
}

constexpr std::array<WatchInterval, 3> allCases(std::type_identity<WatchInterval>) {
    return {WatchInterval::off, WatchInterval::daily, WatchInterval::weekly};
}

// The identifier of a choice is its raw value.
constexpr std::string_view id(WatchInterval interval) { return rawValue(interval); }

// Seconds between two looks; none when the watch is off.
constexpr std::optional<double> seconds(WatchInterval interval) {
    switch (interval) {
    case WatchInterval::off:
        return std::nullopt;
    case WatchInterval::daily:
        return 86400.0;
    case WatchInterval::weekly:
        return 604800.0;
    }
    return std::nullopt;
}

std::string_view labelKey(WatchInterval interval);
// The localized label, looked up each time.
std::string label(WatchInterval interval);

} // namespace duruzivoza
