#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace duruzivoza {

// How much free space an operation gained on one volume. Exactly one of
// gainBytes and failure is set.
struct VolumeGain {
    std::filesystem::path volumeURL;
    std::optional<std::string> volumeName;
    std::optional<std::int64_t> gainBytes; // after minus before; negative when space was used up
    std::optional<std::string> failure;    // why a reading failed, localized

    std::string id() const { return volumeURL.string(); }
    std::string displayName() const { return volumeName ? *volumeName : volumeURL.string(); }

    bool operator==(const VolumeGain&) const = default;
};

} // namespace duruzivoza
