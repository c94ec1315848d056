#pragma once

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

    bool sharesLayers() const { return uniqueBytes < bytes; }

    friend bool operator==(const DockerImageEntry&, const DockerImageEntry&) = default;
};

} // namespace duruzivoza
