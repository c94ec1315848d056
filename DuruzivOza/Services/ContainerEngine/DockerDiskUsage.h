#pragma once

#include "Services/ContainerEngine/DockerBuildCacheRecord.h"
#include "Services/ContainerEngine/DockerContainerUsage.h"
#include "Services/ContainerEngine/DockerImageUsage.h"
#include "Services/ContainerEngine/DockerVolumeUsage.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace duruzivoza {

// The engine's disk-usage answer. Every member may be absent or null; a
// present member of the wrong kind anywhere fails the whole document.
struct DockerDiskUsage {
    std::int64_t layerBytes = 0;                    // "LayersSize", negative becomes 0
    std::vector<DockerImageUsage> images;           // "Images"
    std::vector<DockerContainerUsage> containers;   // "Containers"
    std::vector<DockerVolumeUsage> volumes;         // "Volumes"
    std::vector<DockerBuildCacheRecord> buildCache; // "BuildCache"

    // Throws DockerDecodingError; never gives a partial result.
    static DockerDiskUsage decode(std::string_view body);

    friend bool operator==(const DockerDiskUsage&, const DockerDiskUsage&) = default;
};

} // namespace duruzivoza
