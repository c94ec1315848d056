#pragma once

#include <chrono>
#include <filesystem>
#include <optional>

namespace duruzivoza::FileDates {

// Dates of the item at a path, read afresh on every call; a symbolic link
// answers for itself. Absent when the item cannot be read or the file system
// does not record the date.

std::optional<std::chrono::system_clock::time_point> creationDate(const std::filesystem::path& path);

// When the item's contents last changed.
std::optional<std::chrono::system_clock::time_point> modificationDate(const std::filesystem::path& path);

} // namespace duruzivoza::FileDates
