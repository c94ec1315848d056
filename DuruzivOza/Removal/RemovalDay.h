#pragma once

#include "Removal/RemovalRecord.h"

#include <chrono>
#include <cstdint>
#include <vector>

namespace duruzivoza {

// One readable day file of the removal log.
struct RemovalDay {
    using TimePoint = std::chrono::system_clock::time_point;

    // The start of the day in the day formatter's time zone.
    TimePoint date;
    // In file order: oldest first.
    std::vector<RemovalRecord> records;

    RemovalDay() = default;
    RemovalDay(TimePoint date_, std::vector<RemovalRecord> records_) : date(date_), records(std::move(records_)) {}

    // `date` as seconds since 1970.
    double id() const;

    // The records' allocated bytes added up (0 for none), each record as it
    // stands; what the day counts toward the log's figures is
    // CountedRemovals' (an emptying of the Trash adds nothing a move counted).
    std::int64_t allocatedBytes() const;

    // The records, in order, whose Trash location still holds an item right
    // now (asked of the file system on every call; a symbolic link counts
    // only when its target exists).
    std::vector<RemovalRecord> recoverable() const;

    friend bool operator==(const RemovalDay&, const RemovalDay&) = default;
};

} // namespace duruzivoza
