#pragma once

#include "Platform/VolumeSource.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace duruzivoza {

// The three volume readings the removal engine needs, replaceable in tests.
// Every operation may be called from any thread.
struct VolumeProbe {
    std::function<std::optional<std::filesystem::path>(const std::filesystem::path&)> volumeURL;
    std::function<std::optional<std::string>(const std::filesystem::path&)> volumeName;
    // Free bytes on the volume holding a path; throws VolumeCapacityError or VolumeReadError.
    std::function<std::int64_t(const std::filesystem::path&)> availableBytes;

    // The VolumeCapacity readings over `source` (VolumeSource::live() for
    // the running system).
    static VolumeProbe over(VolumeSource source);
};

} // namespace duruzivoza
