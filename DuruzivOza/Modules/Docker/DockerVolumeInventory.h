#pragma once

#include "Modules/Docker/DockerVolumeEntry.h"
#include "Services/ContainerEngine/DockerContainerUsage.h"
#include "Services/ContainerEngine/DockerVolumeUsage.h"

#include <array>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace duruzivoza::DockerVolumeInventory {

// The labels that name a project, in the order they are read.
inline constexpr std::array<std::string_view, 3> projectLabels{"com.docker.compose.project", "com.supabase.cli.project",
                                                               "com.docker.stack.namespace"};

// One entry per volume, in the volumes' order (nothing merged or dropped):
// anonymous or not, owner, attachment, stored data, and its identity as the
// engine states it (name, creation time, data folder path; the data folder is
// not examined here). Pure; never fails.
std::vector<DockerVolumeEntry> entries(const std::vector<DockerVolumeUsage>& volumes,
                                       const std::vector<DockerContainerUsage>& containers);

// Labelled "com.docker.volume.anonymous" (any value), or named with exactly
// 64 lower-case hexadecimal digits.
bool isAnonymous(const DockerVolumeUsage& volume);

// A project label on the volume (the first non-empty one wins); else, for a
// named volume, the part of its name before the first "_" when some volume or
// container declares that project; else unknown.
DockerVolumeOwner owner(const DockerVolumeUsage& volume, const std::set<std::string>& knownProjects);

// Every non-empty project-label value on the volumes and containers.
std::set<std::string> knownProjects(const std::vector<DockerVolumeUsage>& volumes,
                                    const std::vector<DockerContainerUsage>& containers);

// Volume name to the container it is attached to: the first running
// container that mounts it, else the last stopped one.
std::unordered_map<std::string, DockerVolumeAttachment> mountIndex(const std::vector<DockerContainerUsage>& containers);

} // namespace duruzivoza::DockerVolumeInventory
