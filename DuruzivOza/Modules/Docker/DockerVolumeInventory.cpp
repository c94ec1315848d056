#include "Modules/Docker/DockerVolumeInventory.h"

#include "Support/AsciiText.h"

#include <algorithm>

namespace duruzivoza::DockerVolumeInventory {
namespace {

void addProjects(const std::map<std::string, std::string>& labels, std::set<std::string>& projects) {
    for (auto label : projectLabels) {
        auto found = labels.find(std::string(label));
        if (found != labels.end() && !found->second.empty()) {
            projects.insert(found->second);
        }
    }
}

} // namespace

bool isAnonymous(const DockerVolumeUsage& volume) {
    if (volume.labels.contains("com.docker.volume.anonymous")) {
        return true;
    }
    return volume.name.size() == 64 && std::all_of(volume.name.begin(), volume.name.end(),
                                                   [](char c) { return isAsciiDigit(c) || (c >= 'a' && c <= 'f'); });
}

DockerVolumeOwner owner(const DockerVolumeUsage& volume, const std::set<std::string>& knownProjects) {
    for (auto label : projectLabels) {
        auto found = volume.labels.find(std::string(label));
        if (found != volume.labels.end() && !found->second.empty()) {
            return DockerVolumeOwner::project(found->second);
        }
    }
    if (!isAnonymous(volume)) {
        if (auto underscore = volume.name.find('_'); underscore != std::string::npos) {
            auto candidate = volume.name.substr(0, underscore);
            if (knownProjects.contains(candidate)) {
                return DockerVolumeOwner::inferredProject(std::move(candidate));
            }
        }
    }
    return DockerVolumeOwner::unknown();
}

std::set<std::string> knownProjects(const std::vector<DockerVolumeUsage>& volumes,
                                    const std::vector<DockerContainerUsage>& containers) {
    std::set<std::string> projects;
    for (const auto& volume : volumes) {
        addProjects(volume.labels, projects);
    }
    for (const auto& container : containers) {
        addProjects(container.labels, projects);
    }
    return projects;
}

std::unordered_map<std::string, DockerVolumeAttachment>
mountIndex(const std::vector<DockerContainerUsage>& containers) {
    std::unordered_map<std::string, DockerVolumeAttachment> index;
    for (const auto& container : containers) {
        for (const auto& mount : container.mounts) {
            if (!mount.isVolume() || !mount.name) {
                continue;
            }
            auto existing = index.find(*mount.name);
            if (existing != index.end() && existing->second.isRunning()) {
                continue;
            }
            index.insert_or_assign(*mount.name,
                                   DockerVolumeAttachment::container(container.displayName(), container.imageReference,
                                                                     mount.destination, container.isRunning()));
        }
    }
    return index;
}

std::vector<DockerVolumeEntry> entries(const std::vector<DockerVolumeUsage>& volumes,
                                       const std::vector<DockerContainerUsage>& containers) {
    const auto projects = knownProjects(volumes, containers);
    const auto index = mountIndex(containers);
    std::vector<DockerVolumeEntry> result;
    result.reserve(volumes.size());
    for (const auto& volume : volumes) {
        DockerVolumeEntry entry;
        entry.name = volume.name;
        entry.bytes = volume.bytes;
        entry.identity = DockerVolumeIdentity{volume.name, volume.createdAt, volume.mountpoint, std::nullopt};
        if (auto found = index.find(volume.name); found != index.end()) {
            entry.attachment = found->second;
        } else if (volume.referenceCount && *volume.referenceCount >= 1) {
            entry.attachment = DockerVolumeAttachment::referencedElsewhere(*volume.referenceCount);
        }
        entry.isAnonymous = isAnonymous(volume);
        entry.owner = owner(volume, projects);
        if (entry.attachment.kind() == DockerVolumeAttachment::Kind::container) {
            entry.contents = DockerStoredData::atDestination(entry.attachment.destination());
        }
        result.push_back(std::move(entry));
    }
    return result;
}

} // namespace duruzivoza::DockerVolumeInventory
