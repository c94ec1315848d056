#pragma once

#include "Services/StartupReaders/StartupJob.h"

#include <filesystem>
#include <string>
#include <variant>
#include <vector>

namespace duruzivoza::EntryFiles {

// The visible entries of a folder sorted by name (byte order); empty when it
// cannot be listed.
std::vector<std::filesystem::path> sortedEntries(const std::filesystem::path& folder);

// The text of one small entry file (an autostart entry, a unit file). A
// symbolic link is resolved first and its target opened without following a
// further link, so a loop or a dangling link reads as `unreadable` with its
// error; a FIFO or device is refused without blocking (no error number).
std::variant<std::string, StartupJob::ParseFailure> read(const std::filesystem::path& file);

} // namespace duruzivoza::EntryFiles
