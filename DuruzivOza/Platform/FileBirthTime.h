#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>

namespace duruzivoza::FileBirthTime {

// When the item itself (a symbolic link is not followed) was created, as far
// as the file system records it; absent when it does not or the item cannot
// be read.
std::optional<std::chrono::system_clock::time_point> of(const std::filesystem::path& path);

// The birth time a status read gave: absent when the file system left it out
// of the answer, and absent when it answered with the epoch or earlier, as
// some file systems (and some archive or image mounts) do for files whose
// birth they never recorded.
std::optional<std::chrono::system_clock::time_point> recorded(bool isPresent, std::int64_t seconds,
                                                              std::uint32_t nanoseconds);

} // namespace duruzivoza::FileBirthTime
