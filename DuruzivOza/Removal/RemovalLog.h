#pragma once

#include "Removal/DayFormatter.h"
#include "Removal/RemovalDay.h"
#include "Removal/RemovalRecord.h"
#include "Removal/RemovalTotals.h"
#include "Support/Calendar.h"
#include "Support/Clock.h"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

namespace duruzivoza {

// The removal log: one JSON file per local day ("2024-03-01.json") in one
// folder, holding every removal of that day in the order it was appended.
// `append` is its only writer; `records`, `history` and `totals` read it back.
// Nothing is kept in memory between calls: every read lists and reads the
// folder again.
class RemovalLog {
public:
    using TimePoint = std::chrono::system_clock::time_point;

    // The folder's path below the user's data folder.
    static constexpr std::string_view relativePath = "com.zelbrantovik.deruzev/removals";
    // The lock file every append holds, so running copies of the program
    // never lose each other's records.
    static constexpr std::string_view lockFileName = ".append.lock";
    // A `history` limit that keeps every day.
    static constexpr std::size_t allDays = std::numeric_limits<std::size_t>::max();

    // A log over any folder (it need not exist yet), with its days named by
    // `dayFormatter` and stamped by `clock` (the composition gives the
    // process's day zone and the system clock; tests pin both).
    RemovalLog(std::filesystem::path directory, DayFormatter dayFormatter, Clock clock);

    RemovalLog(const RemovalLog&) = delete;
    RemovalLog& operator=(const RemovalLog&) = delete;

    // The one lock around every read-modify-write of a day file, shared by
    // all logs of the process.
    static std::mutex& appendLock();

    // The process-wide day formatter (the system time zone, captured once).
    static const DayFormatter& dayFormatter() { return DayFormatter::shared(); }

    const std::filesystem::path& directory() const { return directory_; }
    const DayFormatter& days() const { return dayFormatter_; }

    // Adds the record to the file of its own day (its timestamp's local day,
    // whatever the time of writing): in place, one write and one flush, when
    // the file is as this process left it; otherwise by decoding it and
    // rewriting it whole and atomically. A day file that is not a valid
    // record list, or a link in its place, is moved aside as
    // "<day>.corrupt-<UUID>.json", never deleted. Throws RemovalLogError;
    // after a normal return the record is on disk.
    void append(const RemovalRecord& record);

    // The records of the local day holding `date`; none when there is no
    // file. A file that ends inside an unfinished append reads as the records
    // before it. Throws RemovalLogError for a file that cannot be read or
    // decoded, and for a link in the day file's place (never followed).
    std::vector<RemovalRecord> records(TimePoint date) const;

    // At most `limitDays` readable day files with at least one record,
    // newest first. Unreadable files are logged and left out. Never throws.
    std::vector<RemovalDay> history(std::size_t limitDays) const;

    // Totals over every day of the log.
    RemovalTotals totals(TimePoint now, const Calendar& calendar) const;
    // The same with the log's clock as `now`.
    RemovalTotals totals(const Calendar& calendar) const;

private:
    std::filesystem::path dayFilePath(TimePoint moment) const;

    std::filesystem::path directory_;
    DayFormatter dayFormatter_;
    Clock clock_;
};

} // namespace duruzivoza
