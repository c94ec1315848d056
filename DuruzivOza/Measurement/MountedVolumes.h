#pragma once

#include "Measurement/VolumeReading.h"
#include "Platform/VolumeSource.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace duruzivoza {

// One mounted volume as the mount table lists it.
struct ListedVolume {
    std::filesystem::path url;
    std::optional<std::string> name;
    bool isReadOnly = false;

    bool operator==(const ListedVolume&) const = default;
};

namespace MountedVolumes {

// The mounted storage volumes of `source`, in the mount table's order; pseudo file systems
// and covered mounts are left out. Nothing else is dropped.
std::vector<ListedVolume> listed(const VolumeSource& source);

std::vector<std::filesystem::path> listedURLs(const VolumeSource& source);

// The volume list: volumes whose capacity can be read and is at least one
// byte; the boot volume first, then by name as people sort them ("Disk 2"
// before "Disk 10", case not deciding); equal names keep the table's order.
std::vector<VolumeReading> readings(const VolumeSource& source);

} // namespace MountedVolumes
} // namespace duruzivoza
