#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace duruzivoza::BinaryCookieFile {

// The first four bytes of the file: "cook".
inline constexpr std::array<char, 4> magic{'c', 'o', 'o', 'k'};
// The largest file that is read at all.
inline constexpr std::size_t maximumBytes = 16 * 1024 * 1024;

// The total of the per-page cookie counts of a WebKit binary cookies file,
// or none when the bytes are not such a file: a big-endian page count and
// page table, each page starting with 00 00 01 00 and a little-endian count.
// Only the header, the page table and each page's first eight bytes are read;
// the page table is checked against the length before it is read.
std::optional<std::int64_t> cookieCount(std::string_view bytes);

// The cookies of the file at `file`, read into memory (never mapped: a file
// cut short while mapped would end the program); a file that cannot be read
// or is larger than `maximumBytes` gives none.
std::optional<std::int64_t> cookieCountOf(const std::filesystem::path& file);

} // namespace duruzivoza::BinaryCookieFile
