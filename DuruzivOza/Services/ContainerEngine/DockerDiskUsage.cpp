#include "Services/ContainerEngine/DockerDiskUsage.h"

#include "Services/ContainerEngine/DockerJSON.h"

#include <algorithm>

namespace duruzivoza {
namespace {

template <typename Record>
std::vector<Record> elements(const DockerJSON::Members& members, std::string_view key) {
    std::vector<Record> result;
    const auto* array = members.array(key);
    if (array == nullptr) {
        return result;
    }
    result.reserve(array->size());
    for (std::size_t index = 0; index < array->size(); ++index) {
        result.push_back(Record::fromJSON((*array)[index], members.where(key) + "[" + std::to_string(index) + "]"));
    }
    return result;
}

} // namespace

DockerDiskUsage DockerDiskUsage::decode(std::string_view body) {
    auto document = DockerJSON::parse(body);
    DockerJSON::Members members(document, "");
    DockerDiskUsage usage;
    usage.layerBytes = std::max<std::int64_t>(members.integer("LayersSize").value_or(0), 0);
    usage.images = elements<DockerImageUsage>(members, "Images");
    usage.containers = elements<DockerContainerUsage>(members, "Containers");
    usage.volumes = elements<DockerVolumeUsage>(members, "Volumes");
    usage.buildCache = elements<DockerBuildCacheRecord>(members, "BuildCache");
    return usage;
}

} // namespace duruzivoza
