#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace duruzivoza {
struct DiskMapTree;
}

namespace deruzev::DiskMapTexts {

// How the disk map shows a place: the home folder shortened to "~" (the home
// itself reads "~"), between the two bidirectional isolates.
std::string displayPath(const std::filesystem::path& path, const std::filesystem::path& home);

// A share of a folder as a percentage in the text locale: one fraction digit
// below 10 %, none from there on ("4.5%", "37%"). None for a share that is
// not a number.
std::optional<std::string> percent(double fraction);
std::optional<std::string> percent(double fraction, const std::string& localeIdentifier);

// A count with the text locale's grouping separators ("1,234").
std::string count(std::int64_t value);
std::string count(std::int64_t value, const std::string& localeIdentifier);

// The tooltip of a walk's file count: files counted once, then files kept
// only in the cloud, one line each; empty with neither.
std::string countingNotes(const duruzivoza::DiskMapTree& tree);

} // namespace deruzev::DiskMapTexts
