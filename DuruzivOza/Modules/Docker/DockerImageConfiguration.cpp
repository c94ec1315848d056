/*
 * Parses an image's JSON and collects the member names of one nested object, then sorts them so
 * that equality does not depend on the order in the answer.
 */
#include "Modules/Docker/DockerImageConfiguration.h"

#include "Modules/Docker/DockerJSON.h"

#include <algorithm>

namespace duruzivoza {

DockerImageConfiguration DockerImageConfiguration::decode(std::string_view body) {
    auto document = DockerJSON::parse(body);
    DockerJSON::Members members(document, "");
    DockerImageConfiguration configuration;
    // A null pointer here or for "Volumes" leaves the list empty, which is a valid result.
    if (const auto* config = members.object("Config")) {
        DockerJSON::Members configMembers(*config, "Config");
        if (const auto* volumes = configMembers.object("Volumes")) {
            for (const auto& [destination, value] : volumes->items()) {
                configuration.declaredVolumeDestinations.push_back(destination);
            }
        }
    }
    std::sort(configuration.declaredVolumeDestinations.begin(), configuration.declaredVolumeDestinations.end());
    return configuration;
}

} // namespace duruzivoza
