#pragma once

#include "Model/EstimateTotal.h"

#include <chrono>
#include <optional>
#include <string>

namespace deruzev {

class UserDefaults;

// What the last finished full scan found, kept across launches under
// "scan.last" as JSON text: {"finishedAt": seconds since 2001-01-01 UTC with
// fraction, "safe", "waiting", "cleanupFound": {"bytes", "isLowerBound"}}.
struct LastScan {
    // Microseconds, so the moment survives its JSON number exactly.
    using Date = std::chrono::time_point<std::chrono::system_clock, std::chrono::microseconds>;

    static constexpr const char* key = "scan.last";
    // Seconds from 1970-01-01 to 2001-01-01, both UTC.
    static constexpr double referenceDateOffset = 978307200;

    Date finishedAt{};
    // Selected removable bytes of the disk dimension (the preselection).
    duruzivoza::EstimateTotal safe{};
    // Removable bytes of the disk dimension left unselected.
    duruzivoza::EstimateTotal waiting{};
    // Every actionable byte of the cleanup tab's modules.
    duruzivoza::EstimateTotal cleanupFound{};

    // The stored record; nothing when there is none (silently) or it cannot
    // be decoded (logged once in "app").
    static std::optional<LastScan> load(const UserDefaults& defaults);
    void save(UserDefaults& defaults) const;

    std::string json() const;
    // Throws the JSON library's error for anything but the form above.
    static LastScan fromJson(const std::string& text);

    friend bool operator==(const LastScan&, const LastScan&) = default;
};

} // namespace deruzev
