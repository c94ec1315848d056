#pragma once

#include "Model/CleanupLocation.h"
#include "Model/DockerCall.h"
#include "Modules/Docker/DockerBuildCacheRecord.h"
#include "Modules/Docker/DockerContainerUsage.h"
#include "Modules/Docker/DockerImageEntry.h"
#include "Modules/Docker/DockerVolumeEntry.h"
#include "Modules/Docker/DockerVolumeOrigins.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace duruzivoza {

// The container-engine module: the engine's images, containers, volumes and
// build cache as rows, each removed by one engine call.
class DockerCleaner {
public:
    // Rows. Pure: they read no files and make no requests.

    // A call on one engine object: the prefix followed by the percent-encoded
    // id; labelled with the verb, the prefix and the short id.
    static DockerCall call(DockerCall::Verb verb, std::string_view prefix, std::string_view id);

    static CleanupLocation imageLocation(const DockerImageEntry& image);
    static CleanupLocation containerLocation(const DockerContainerUsage& container,
        const std::vector<DockerImageEntry>& images);
    static CleanupLocation volumeLocation(const DockerVolumeEntry& volume, const DockerVolumeOrigins& origins);
    // All build-cache records as one prune row, or the empty-group row.
    static CleanupLocation buildCacheLocation(const std::vector<DockerBuildCacheRecord>& records);
    // The placeholder of a group with nothing in it.
    static CleanupLocation emptyGroup(std::string id, std::string_view group);
    // Anonymous volumes nothing uses, of known size, as one row of guarded calls.
    static CleanupLocation orphanedVolumesLocation(const std::vector<DockerVolumeEntry>& orphans,
        const DockerVolumeOrigins& origins);

    static std::string warning(const DockerImageEntry& image);
    static std::string warning(const DockerContainerUsage& container, const DockerImageEntry* holding);
    static std::string warning(const DockerVolumeEntry& volume, const DockerVolumeOrigins& origins);
    static std::string warning(const std::vector<DockerVolumeEntry>& orphans, const DockerVolumeOrigins& origins);
};

} // namespace duruzivoza
