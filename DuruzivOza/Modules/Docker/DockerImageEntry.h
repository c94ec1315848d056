#pragma once

#include "Model/FreedWithRow.h"
#include "Modules/Docker/DockerImageOrigin.h"
#include "Modules/Docker/DockerImageUse.h"
#include "Modules/Docker/DockerReference.h"

#include <cstdint>
#include <string>
#include <vector>

namespace duruzivoza {

// One engine image as the container cleaner sees it; identified by `id`.
struct DockerImageEntry {
    // The engine's image id, unchanged.
    std::string id{};
    // The first repository tag, or the untagged placeholder, parsed.
    DockerReference reference{};
    // The repository tags without the untagged placeholders, in engine order.
    std::vector<std::string> tags{};
    // The size the engine reports.
    std::int64_t bytes = 0;
    // What removing this image alone frees: bytes less shared bytes, never below 0.
    std::int64_t uniqueBytes = 0;
    DockerImageUse use = DockerImageUse::unused();
    DockerImageOrigin origin = DockerImageOrigin::unstated();
    // The part of `uniqueBytes` the build cache also holds (in records the
    // engine marks shared): removing the image alone leaves it in the build
    // cache, so it is freed only together with the build cache. The engine
    // does not say which shared records belong to which image, so for an
    // image BuildKit made (or one whose configuration could not be read)
    // while shared records exist, this is all of `uniqueBytes`; otherwise 0.
    std::int64_t buildCacheBytes = 0;
    // The ids of the listed containers made from the image (none of them
    // running when the image can be removed).
    std::vector<std::string> holders{};
    // Layers this image shares only with other images: none of them frees
    // those alone, all of them removed together free them once. The figure
    // goes with the group's first image, naming the rows it needs.
    std::vector<FreedWithRow> sharedLayersFreedWith{};

    // What the image frees without the build cache: its own bytes less those
    // the build cache also holds.
    std::int64_t ownBytes() const { return buildCacheBytes >= uniqueBytes ? 0 : uniqueBytes - buildCacheBytes; }
    // What removing this image alone frees: nothing while a container holds
    // it (the engine refuses), else its own bytes.
    std::int64_t bytesFreedAlone() const { return use.kind() == DockerImageUse::Kind::unused ? ownBytes() : 0; }

    bool sharesLayers() const { return uniqueBytes < bytes; }

    friend bool operator==(const DockerImageEntry&, const DockerImageEntry&) = default;
};

} // namespace duruzivoza
