#pragma once

#include "Services/ContainerEngine/DockerMount.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace duruzivoza {

// One container of the disk-usage answer or of a container listing.
struct DockerContainerUsage {
    std::string id;                            // "Id"
    std::vector<std::string> names;            // "Names"
    std::string imageReference;                // "Image"
    std::string imageID;                       // "ImageID"
    std::string state;                         // "State"
    std::string status;                        // "Status"
    std::int64_t writableBytes = 0;            // "SizeRw", negative becomes 0
    std::vector<DockerMount> mounts;           // "Mounts"
    std::map<std::string, std::string> labels; // "Labels"

    // The first name, else the id, without one leading "/".
    std::string displayName() const;
    // "running" or "restarting", exactly.
    bool isRunning() const { return state == "running" || state == "restarting"; }

    static DockerContainerUsage fromJSON(const nlohmann::json& object, const std::string& where);
    // The body of a container listing (a JSON array); throws DockerDecodingError.
    static std::vector<DockerContainerUsage> decodeList(std::string_view body);

    friend bool operator==(const DockerContainerUsage&, const DockerContainerUsage&) = default;
};

} // namespace duruzivoza
