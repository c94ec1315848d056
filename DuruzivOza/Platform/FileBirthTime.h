#pragma once

#include <chrono>
#include <filesystem>
#include <optional>

namespace duruzivoza::FileBirthTime {

// When the item itself (a symbolic link is not followed) was created, as far
// as the file system records it; absent when it does not or the item cannot
// be read.
std::optional<std::chrono::system_clock::time_point> of(const std::filesystem::path& path);

} // namespace duruzivoza::FileBirthTime
