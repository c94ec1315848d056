#pragma once

#include "Measurement/EntryReader.h"

#include <cstdint>
#include <filesystem>
#include <memory>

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

    // A fresh sizer over the path and, for a folder, everything below it.
    // `reader` replaces the live file-system calls of the walk (tests).
    static RemovalMeasurement of(const std::filesystem::path& path, std::shared_ptr<const EntryReader> reader = nullptr);

    friend bool operator==(const RemovalMeasurement&, const RemovalMeasurement&) = default;
};

} // namespace duruzivoza
