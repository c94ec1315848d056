#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <string>

namespace duruzivoza {

// One build-cache record of the disk-usage answer.
struct DockerBuildCacheRecord {
    std::string id;         // "ID" (upper-case D, unlike elsewhere)
    std::int64_t bytes = 0; // "Size", negative becomes 0
    bool isInUse = false;   // "InUse"
    bool isShared = false;  // "Shared"

    static DockerBuildCacheRecord fromJSON(const nlohmann::json& object, const std::string& where);

    friend bool operator==(const DockerBuildCacheRecord&, const DockerBuildCacheRecord&) = default;
};

} // namespace duruzivoza
