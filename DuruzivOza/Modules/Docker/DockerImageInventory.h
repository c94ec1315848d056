#pragma once

#include "Modules/Docker/DockerImageEntry.h"
#include "Services/ContainerEngine/DockerContainerUsage.h"
#include "Services/ContainerEngine/DockerImageUsage.h"

#include <vector>

namespace duruzivoza::DockerImageInventory {

// One entry per image of a disk-usage answer, in the images' order: its
// names, what removing it frees, which container still uses it and where it
// came from. Pure; never fails.
std::vector<DockerImageEntry> entries(const std::vector<DockerImageUsage>& images,
                                      const std::vector<DockerContainerUsage>& containers);

// The use of one image among the answer's containers.
DockerImageUse use(const DockerImageUsage& image, const std::vector<DockerContainerUsage>& containers);

// The origin of one image with its parsed reference.
DockerImageOrigin origin(const DockerImageUsage& image, const DockerReference& reference);

} // namespace duruzivoza::DockerImageInventory
