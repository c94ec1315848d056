#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace duruzivoza {

// What statvfs tells about the file system holding a path.
struct FileSystemStatistics {
    std::uint64_t fragmentSize = 0;    // f_frsize: the unit of the block counts
    std::uint64_t totalBlocks = 0;     // f_blocks
    std::uint64_t freeBlocks = 0;      // f_bfree, including the blocks reserved for root
    std::uint64_t availableBlocks = 0; // f_bavail, what an ordinary user may fill
    bool isReadOnly = false;           // ST_RDONLY

    bool operator==(const FileSystemStatistics&) const = default;
};

// The statistics, or the error number with which reading them failed.
struct FileSystemStatisticsReading {
    std::optional<FileSystemStatistics> statistics;
    int errnoValue = 0;
};

// Where volume readings come from: the mount table, file-system statistics
// and the block devices' labels and removable flags. Every operation may be
// called from any thread. Tests build one from fixtures.
struct VolumeSource {
    // The text of the process's mountinfo table; absent when it cannot be read.
    std::function<std::optional<std::string>()> mountInfo;
    // statvfs of a path.
    std::function<FileSystemStatisticsReading(const std::filesystem::path&)> statistics;
    // The label of the file system on a mount source ("/dev/sdb1"), when it has one.
    std::function<std::optional<std::string>(const std::string& source)> label;
    // Whether the disk of a mount source is removable; absent when the system does not say.
    std::function<std::optional<bool>(const std::string& source)> isRemovable;

    // The running system: /proc/self/mountinfo, statvfs, /dev/disk/by-label
    // and /sys/block/<disk>/removable.
    static const VolumeSource& live();

    // The same readers below another root folder (the mount table, /dev and
    // /sys are read from there; statistics still come from statvfs).
    static VolumeSource below(const std::filesystem::path& root);
};

} // namespace duruzivoza
