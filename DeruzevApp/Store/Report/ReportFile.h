#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

namespace deruzev::ReportFile {

// $XDG_STATE_HOME/deruzev/reports/: the reports stay with the user, never in
// the shared temporary folder.
std::filesystem::path directory();

// "Deruzev-report-<yyyy-MM-dd-HHmmss>.txt" in local time.
std::string name(std::chrono::system_clock::time_point now);

// Writes the report into `folder` (made 0700 when missing; refused unless it
// is a folder of the current user and not a link) as `name(now)`, 0600: the
// text goes to an exclusively created temporary file that is then renamed
// over the target, so a link standing at the target is replaced, never
// followed. Throws std::system_error; answers the file written.
std::filesystem::path write(const std::filesystem::path& folder, std::string_view text,
                            std::chrono::system_clock::time_point now);

} // namespace deruzev::ReportFile
