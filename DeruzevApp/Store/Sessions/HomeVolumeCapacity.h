#pragma once

#include "Platform/VolumeSource.h"

#include <cstdint>
#include <filesystem>
#include <optional>

namespace deruzev {

// The capacity of the volume that holds the home folder.
struct HomeVolumeCapacity {
    std::int64_t availableBytes = 0;
    std::int64_t totalBytes = 0;
    std::optional<std::filesystem::path> volumeURL{};

    // The reading over `volumes` (VolumeSource::live() for the running
    // system): available bytes, then total bytes (a failure of either is
    // thrown and ends the reading), then the volume.
    static HomeVolumeCapacity read(const std::filesystem::path& home, const duruzivoza::VolumeSource& volumes);

    friend bool operator==(const HomeVolumeCapacity&, const HomeVolumeCapacity&) = default;
};

} // namespace deruzev
