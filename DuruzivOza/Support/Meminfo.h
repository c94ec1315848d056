#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace duruzivoza::Meminfo {

// One line of a /proc/meminfo text ("MemFree:   812344 kB") in bytes, given
// the name before the colon ("MemFree"); nothing when the line is missing or
// unreadable (no number, no "kB" unit, or a figure too large for bytes).
std::optional<std::int64_t> bytes(std::string_view meminfo, std::string_view name);

} // namespace duruzivoza::Meminfo
