#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace duruzivoza {

// One mounted volume as the volume list shows it.
struct VolumeReading {
    std::filesystem::path url;       // the mount point as the mount table gives it
    std::string name;                // the volume's label, or the mount point's path
    std::int64_t totalBytes = 1;     // at least 1
    std::int64_t availableBytes = 0; // never above totalBytes
    bool isInternal = true;
    bool isReadOnly = false;
    bool isBoot = false; // holds the root folder "/"

    std::string id() const { return url.string(); }
    std::int64_t usedBytes() const { return totalBytes > availableBytes ? totalBytes - availableBytes : 0; }

    bool operator==(const VolumeReading&) const = default;
};

} // namespace duruzivoza
