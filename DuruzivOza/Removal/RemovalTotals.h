#pragma once

#include "Removal/RemovalDay.h"
#include "Support/Calendar.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

namespace duruzivoza {

// Lifetime figures of the removal log, counted by the log's one rule
// (CountedRemovals): a record that deleted for good what an earlier record
// had moved to the Trash (the place at that record's Trash location, or
// inside it, wherever the two texts spelled it) adds nothing: those bytes
// were counted once, when they were moved. The records themselves stay as
// they are.
struct RemovalTotals {
    using TimePoint = std::chrono::system_clock::time_point;

    // Allocated bytes of every record that counts.
    std::int64_t bytes = 0;
    std::int64_t itemCount = 0;
    // Records of application bundles (not calls, path ending in ".app").
    std::int64_t applicationCount = 0;
    // Allocated bytes of the records in the calendar month of `now`.
    std::int64_t bytesThisMonth = 0;
    // The earliest record's timestamp.
    std::optional<TimePoint> firstRemoval;

    RemovalTotals() = default;
    // Totals over the records of the given days, in any order; "this month" is
    // the era, year and month of `now` in the calendar's own time zone.
    RemovalTotals(const std::vector<RemovalDay>& days, TimePoint now, const Calendar& calendar);

    // The totals of no days.
    static const RemovalTotals& empty();

    bool isEmpty() const { return itemCount == 0; }

    friend bool operator==(const RemovalTotals&, const RemovalTotals&) = default;
};

} // namespace duruzivoza
