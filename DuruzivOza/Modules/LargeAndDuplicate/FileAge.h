#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>

namespace duruzivoza {

// The date by which a file counts as old: the date it was added to its
// folder, or its modification date standing in when that is missing.
struct FileAge {
    std::chrono::system_clock::time_point date{};
    bool usedModificationDate = false;
    friend bool operator==(const FileAge&, const FileAge&) = default;
};

namespace FileAgeReader {

using Reader = std::function<std::optional<FileAge>(const std::filesystem::path&)>;

// The live reading. No file system here records when an entry was added to
// its folder, so every age is the content modification date, read afresh,
// with `usedModificationDate` set; none when that cannot be read.
std::optional<FileAge> age(const std::filesystem::path& url);

// The reading from two readers: the date added when `dateAdded` gives one,
// else the modification date. (The live reading is this with a date-added
// reader that never answers.)
std::optional<FileAge>
age(const std::filesystem::path& url,
    const std::function<std::optional<std::chrono::system_clock::time_point>(const std::filesystem::path&)>& dateAdded,
    const std::function<std::optional<std::chrono::system_clock::time_point>(const std::filesystem::path&)>&
        modificationDate);

} // namespace FileAgeReader

namespace DatalessIOPolicy {

// Puts the process into the mode in which no read downloads a cloud-only
// file or resolves an automount point. Nothing here downloads on read, and
// the walks themselves keep out of automount points and network or FUSE
// mounts, so nothing needs setting: always true.
bool apply();

} // namespace DatalessIOPolicy
} // namespace duruzivoza
