#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace duruzivoza {

// The crash reports the crash handler leaves, as the problem report picks them.
namespace CrashReports {

inline constexpr int days = 14;

// The processes whose reports count: a report's name is one of these, a
// hyphen and the rest.
const std::vector<std::string>& processNames();

// $XDG_STATE_HOME/deruzev/crashes/ (default ~/.local/state/deruzev/crashes/).
std::filesystem::path directory();

// The texts of the newest `limit` reports of the last `days` before `now`,
// newest first. A missing folder gives none; links and files of other users
// are passed over; a folder that cannot be listed, a date that cannot be read
// or a report that cannot be read as UTF-8 throws, and nothing read is kept.
std::vector<std::string> recent(const std::filesystem::path& folder, std::size_t limit,
                                std::chrono::system_clock::time_point now, uid_t owner);

} // namespace CrashReports
} // namespace duruzivoza
