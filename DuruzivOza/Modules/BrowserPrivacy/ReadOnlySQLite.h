#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string_view>

namespace duruzivoza::ReadOnlySQLite {

// How long one count may take before it gives up.
inline constexpr std::chrono::milliseconds countTimeLimit{2000};

// True when every user-perceived character of the name starts with a letter
// or a number, or is "_": such a name can be written as a quoted identifier.
// The empty name, and any name that is not valid UTF-8, is not plain.
bool isPlainIdentifier(std::string_view name);

// The rows of one table of another program's SQLite file, or none. The file
// is opened read-only and immutable (no lock is taken or waited for, no
// companion file is created, nothing is changed) through a URI whose path is
// percent-encoded; its schema is not trusted, and the count gives up when
// `stop` fires or after `timeLimit`. A name that is not plain opens nothing.
std::optional<std::int64_t> rowCount(std::string_view table, const std::filesystem::path& file,
                                     std::stop_token stop = {}, std::chrono::milliseconds timeLimit = countTimeLimit);

} // namespace duruzivoza::ReadOnlySQLite
