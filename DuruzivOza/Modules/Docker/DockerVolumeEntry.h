#pragma once

#include "Model/DockerVolumeIdentity.h"
#include "Modules/Docker/DockerStoredData.h"
#include "Modules/Docker/DockerVolumeAttachment.h"
#include "Modules/Docker/DockerVolumeOwner.h"

#include <cstdint>
#include <optional>
#include <string>

namespace duruzivoza {

// One engine volume as the container cleaner sees it; identified by its name.
struct DockerVolumeEntry {
    std::string name{};
    bool isAnonymous = false;
    // Absent when the engine reported no size.
    std::optional<std::int64_t> bytes{};
    DockerVolumeOwner owner = DockerVolumeOwner::unknown();
    DockerVolumeAttachment attachment = DockerVolumeAttachment::unattached();
    // What the attaching container's mount directory stands for.
    DockerStoredData contents = DockerStoredData::unknown();
    // The volume as the scan read it; its removal goes only while the
    // engine's volume of this name is still this one.
    DockerVolumeIdentity identity{};

    const std::string& id() const { return name; }
    // The first 12 characters of an anonymous volume's generated name; the
    // whole name of any other volume.
    std::string shortName() const;

    friend bool operator==(const DockerVolumeEntry&, const DockerVolumeEntry&) = default;
};

} // namespace duruzivoza
