#pragma once

#include "Measurement/EntryReader.h"

#include <cstdint>
#include <filesystem>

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
    static RemovalMeasurement of(const std::filesystem::path& path, const EntryReader& reader = EntryReader::live());

    friend bool operator==(const RemovalMeasurement&, const RemovalMeasurement&) = default;
};

} // namespace duruzivoza
