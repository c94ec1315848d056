#pragma once

#include "Services/Commands/CommandRunning.h"

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

namespace duruzivoza {

// The application's own log lines of the last day, as the problem report
// carries them.
namespace DeruzevLogs {

inline constexpr int hours = 24;
inline constexpr std::size_t lineLimit = 3000;
inline constexpr std::string_view journalTool = "/usr/bin/journalctl";

struct Sources {
    // The folder of "deruzev.log" and "deruzev.log.1".
    std::filesystem::path folder;
    // The privileged helper's service unit; its journal lines follow.
    std::string helperUnit;
    // Whether the journal tool is there to ask.
    bool hasJournal = false;
    uid_t owner = 0;
};

// The lines of "deruzev.log.1" then "deruzev.log" stamped within `hours`
// before `now` (a line without a stamp goes with the one before it), then
// the helper's journal lines; the last `lineLimit` lines. A missing file
// counts as empty; an unreadable one throws. A failing journal adds one
// "(not read: …)" line.
std::string recent(const CommandRunning& runner, const Sources& sources, std::chrono::system_clock::time_point now);

// The lines of one log file's text kept by the time window; `keeping` carries
// the decision for unstamped lines from one file to the next.
std::string linesSince(std::string_view text, std::chrono::system_clock::time_point cutoff, bool& keeping);

// The time stamp a log line starts with ("2026-01-02T03:04:05.678Z"), if any;
// years outside 1900...2200 are none.
std::optional<std::chrono::system_clock::time_point> lineStamp(std::string_view line);

// Keeps the last `limit` lines (a final line feed leaves an empty last line).
std::string tail(std::string_view text, std::size_t limit);

} // namespace DeruzevLogs
} // namespace duruzivoza
