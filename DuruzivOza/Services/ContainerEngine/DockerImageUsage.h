#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace duruzivoza {

// One image of the engine's disk-usage answer.
struct DockerImageUsage {
    std::string id;                            // "Id"
    std::vector<std::string> repoTags;         // "RepoTags"
    std::int64_t bytes = 0;                    // "Size", kept as given (even negative)
    std::int64_t sharedBytes = 0;              // "SharedSize", negative becomes 0
    std::int64_t containerCount = 0;           // "Containers", negative becomes 0
    std::map<std::string, std::string> labels; // "Labels"

    // Bytes not shared with other images, never below 0.
    std::int64_t uniqueBytes() const;

    static DockerImageUsage fromJSON(const nlohmann::json& object, const std::string& where);

    friend bool operator==(const DockerImageUsage&, const DockerImageUsage&) = default;
};

} // namespace duruzivoza
