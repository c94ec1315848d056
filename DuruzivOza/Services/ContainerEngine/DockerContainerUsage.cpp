#include "Services/ContainerEngine/DockerContainerUsage.h"

#include "Services/ContainerEngine/DockerJSON.h"

#include <algorithm>

namespace duruzivoza {

DockerMount DockerMount::fromJSON(const nlohmann::json& object, const std::string& where) {
    DockerJSON::Members members(object, where);
    return DockerMount{members.text("Type").value_or(""), members.text("Name"),
                       members.text("Destination").value_or("")};
}

std::string DockerContainerUsage::displayName() const {
    const std::string& shown = names.empty() ? id : names.front();
    return !shown.empty() && shown.front() == '/' ? shown.substr(1) : shown;
}

DockerContainerUsage DockerContainerUsage::fromJSON(const nlohmann::json& object, const std::string& where) {
    DockerJSON::Members members(object, where);
    DockerContainerUsage container;
    container.id = members.text("Id").value_or("");
    container.names = members.texts("Names").value_or(std::vector<std::string>{});
    container.imageReference = members.text("Image").value_or("");
    container.imageID = members.text("ImageID").value_or("");
    container.state = members.text("State").value_or("");
    container.status = members.text("Status").value_or("");
    container.writableBytes = std::max<std::int64_t>(members.integer("SizeRw").value_or(0), 0);
    if (const auto* mounts = members.array("Mounts")) {
        for (std::size_t index = 0; index < mounts->size(); ++index) {
            container.mounts.push_back(
                DockerMount::fromJSON((*mounts)[index], members.where("Mounts") + "[" + std::to_string(index) + "]"));
        }
    }
    container.labels = members.textMap("Labels").value_or(std::map<std::string, std::string>{});
    return container;
}

std::vector<DockerContainerUsage> DockerContainerUsage::decodeList(std::string_view body) {
    auto document = DockerJSON::parse(body);
    DockerJSON::requireArray(document, "the document");
    std::vector<DockerContainerUsage> containers;
    containers.reserve(document.size());
    for (std::size_t index = 0; index < document.size(); ++index) {
        containers.push_back(fromJSON(document[index], "[" + std::to_string(index) + "]"));
    }
    return containers;
}

} // namespace duruzivoza
