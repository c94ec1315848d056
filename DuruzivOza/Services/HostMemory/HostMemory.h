#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

namespace duruzivoza::HostMemory {

// Gives this machine's total memory in bytes, or nothing when it cannot be read.
using Reader = std::function<std::optional<std::int64_t>()>;

// The "MemTotal:" line of a /proc/meminfo text ("MemTotal:  16318480 kB"),
// in bytes; nothing when the line is missing or unreadable.
std::optional<std::int64_t> totalBytes(std::string_view meminfo);

// Reads the file (by default /proc/meminfo).
std::optional<std::int64_t> readTotalBytes(const std::filesystem::path& file = "/proc/meminfo");

// The live reader.
Reader live();

} // namespace duruzivoza::HostMemory
