#include "Services/ContainerEngine/DockerImageConfiguration.h"

#include "Services/ContainerEngine/DockerJSON.h"

#include <algorithm>

namespace duruzivoza {

DockerImageConfiguration DockerImageConfiguration::decode(std::string_view body) {
    auto document = DockerJSON::parse(body);
    DockerJSON::Members members(document, "");
    DockerImageConfiguration configuration;
    if (const auto* config = members.object("Config")) {
        DockerJSON::Members configMembers(*config, "Config");
        if (const auto* volumes = configMembers.object("Volumes")) {
            for (const auto& [destination, value] : volumes->items()) {
                configuration.declaredVolumeDestinations.push_back(destination);
            }
        }
    }
    std::sort(configuration.declaredVolumeDestinations.begin(), configuration.declaredVolumeDestinations.end());
    for (auto& tag : members.texts("RepoTags").value_or(std::vector<std::string>{})) {
        if (tag != "<none>:<none>") {
            configuration.repoTags.push_back(std::move(tag));
        }
    }
    if (const auto* root = members.object("RootFS")) {
        configuration.layers =
            DockerJSON::Members(*root, "RootFS").texts("Layers").value_or(std::vector<std::string>{});
    }
    configuration.isBuildKit = members.text("Comment").value_or(std::string()) == buildKitComment;
    return configuration;
}

} // namespace duruzivoza
