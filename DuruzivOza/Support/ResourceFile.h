#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace duruzivoza::ResourceFile {

// The whole contents of a small regular file (a string table, a plural
// dictionary). Absent when it is missing, not a regular file (a FIFO or device
// never blocks the read), larger than maxBytes, or cannot be read.
std::optional<std::string> read(const std::filesystem::path& file, std::size_t maxBytes = 16 * 1024 * 1024);

} // namespace duruzivoza::ResourceFile
