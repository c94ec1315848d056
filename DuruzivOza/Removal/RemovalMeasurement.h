#pragma once

#include "Measurement/EntryReader.h"
#include "Removal/VerifiedEntry.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace duruzivoza {

// What a path held just before its removal, measured with the
// deduplicating sizer: each inode and each clone family counted once.
struct RemovalMeasurement {
    std::int64_t logicalBytes = 0;
    // What removing the path frees: space kept by hard links outside and
    // blocks shared with clones outside are not counted.
    std::int64_t allocatedBytes = 0;
    std::int64_t unreadableFiles = 0;
    std::int64_t cloneStatusUnknownFiles = 0;

    // A fresh sizer over the path and, for a folder, everything below it on
    // the path's own mount (another file system or a bind mount below it is
    // passed over), behind the privacy gate of `home`. `reader` replaces the
    // live file-system calls of the walk (tests).
    static RemovalMeasurement of(const std::filesystem::path& path, const std::filesystem::path& home,
                                 std::shared_ptr<const EntryReader> reader = nullptr);

    // The path that reaches the verified entry through its open parent
    // folder ("/proc/self/fd/<descriptor>/<name>"): measured there, what is
    // measured is the entry that was checked, wherever the path text leads
    // now. Valid while the entry's parent stays open.
    static std::filesystem::path placeOf(const VerifiedEntry& entry);

    // The mount points strictly below the path (resolved), by the mount
    // table; none when it cannot be read.
    static std::vector<std::string> mountPointsBelow(const std::filesystem::path& path);

    friend bool operator==(const RemovalMeasurement&, const RemovalMeasurement&) = default;
};

} // namespace duruzivoza
