#include "Services/ContainerEngine/DockerImageUsage.h"

#include "Services/ContainerEngine/DockerJSON.h"

#include <algorithm>

namespace duruzivoza {

std::int64_t DockerImageUsage::uniqueBytes() const {
    // Computed so that extreme values cannot overflow.
    if (sharedBytes >= bytes) {
        return 0;
    }
    if (sharedBytes < 0 && bytes > INT64_MAX + sharedBytes) {
        return INT64_MAX;
    }
    return bytes - sharedBytes;
}

DockerImageUsage DockerImageUsage::fromJSON(const nlohmann::json& object, const std::string& where) {
    DockerJSON::Members members(object, where);
    DockerImageUsage image;
    image.id = members.text("Id").value_or("");
    image.repoTags = members.texts("RepoTags").value_or(std::vector<std::string>{});
    image.bytes = members.integer("Size").value_or(0);
    image.sharedBytes = std::max<std::int64_t>(members.integer("SharedSize").value_or(0), 0);
    image.containerCount = std::max<std::int64_t>(members.integer("Containers").value_or(0), 0);
    image.labels = members.textMap("Labels").value_or(std::map<std::string, std::string>{});
    return image;
}

} // namespace duruzivoza
