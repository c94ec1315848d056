#pragma once

#include "Removal/RemovalDay.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace duruzivoza {

// The one rule every figure of the removal log counts by: the lifetime
// totals, a month's bytes and a day's figures in the history. A record
// counts once for what it freed; a record that deleted for good what an
// earlier record had moved to the Trash (the item at that move's Trash
// location, or a place inside it) adds nothing, since those bytes were
// counted when they were moved. The records themselves stay as they are.
//
// Places are matched by where they really lie: a record keeps its entry's
// real place (and a move its item's real place in the Trash) when the path
// it was given spells it through a link, so a Trash move made while the data
// folder was named through a link and an emptying under the plain name are
// one place. Records without a real place (the real place was the path
// itself, or the record was written before the log kept it) are also
// matched by their texts, as they always were.
class CountedRemovals {
public:
    using TimePoint = std::chrono::system_clock::time_point;

    // What the records of some days that count add up to.
    struct Figures {
        // Allocated bytes, held at the largest count.
        std::int64_t bytes = 0;
        std::int64_t itemCount = 0;

        friend bool operator==(const Figures&, const Figures&) = default;
    };

    // The Trash moves of the given days, in any order; only the records of
    // these days are known.
    explicit CountedRemovals(const std::vector<RemovalDay>& days);

    // Whether the record counts: it is not the deletion of what an earlier
    // move had counted.
    bool counts(const RemovalRecord& record) const;

    // The figures of the day's records that count.
    Figures of(const RemovalDay& day) const;
    // The figures of each day, in order.
    std::vector<Figures> of(const std::vector<RemovalDay>& days) const;

private:
    // Places, each with its earliest move there.
    using Places = std::map<std::string, TimePoint>;

    static void add(Places& places, const std::string& place, TimePoint at);
    // Whether `place`, or a folder holding it, is in `places` with a move
    // made no later than `at`.
    static bool holds(const Places& places, std::string place, TimePoint at);

    // Every move by its real place (its text when it kept none).
    Places real_;
    // Every move by its text, and the moves that kept no real place by
    // their text.
    Places written_;
    Places writtenOnly_;
};

} // namespace duruzivoza
