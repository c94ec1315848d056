#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace duruzivoza {

// A volume whose free space is watched across an operation.
struct VolumeTarget {
    std::filesystem::path url; // the volume's root, as VolumeCapacity::volumeURL answers it
    std::optional<std::string> name;

    bool operator==(const VolumeTarget&) const = default;
};

} // namespace duruzivoza
