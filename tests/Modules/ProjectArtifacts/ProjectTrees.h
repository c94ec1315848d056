#pragma once

#include "TestSupport/TemporaryFolder.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string_view>
#include <vector>

namespace duruzivoza::test {

using Date = std::chrono::system_clock::time_point;

// A fixed moment the project trees are dated to.
inline Date projectEpoch() { return Date(std::chrono::seconds(1'700'000'000)); }

// Sets the modification date of one entry (a link itself, not its target).
inline void setDate(const std::filesystem::path& path, Date date) {
    auto since = std::chrono::duration_cast<std::chrono::nanoseconds>(date.time_since_epoch()).count();
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = since / 1'000'000'000;
    times[0].tv_nsec = times[1].tv_nsec = since % 1'000'000'000;
    ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

// Dates every entry of a tree, the folder itself last, so that writing the
// dates does not move a folder's own date.
inline void dateTree(const std::filesystem::path& root, Date date) {
    std::vector<std::filesystem::path> entries;
    for (auto it = std::filesystem::recursive_directory_iterator(root);
         it != std::filesystem::recursive_directory_iterator(); ++it) {
        entries.push_back(it->path());
    }
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
        setDate(*entry, date);
    }
    setDate(root, date);
}

// A JavaScript project with installed packages of `bytes` bytes.
inline std::filesystem::path nodeProject(const TemporaryFolder& folder, std::string_view relative,
                                         std::size_t bytes = 100) {
    auto project = folder.folder(relative);
    folder.write(std::string(relative) + "/package.json", "{}");
    folder.write(std::string(relative) + "/src/index.js", "x");
    folder.write(std::string(relative) + "/node_modules/left-pad/index.js", std::string(bytes, 'x'));
    return project;
}

} // namespace duruzivoza::test
