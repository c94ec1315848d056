#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace duruzivoza {

// One volume of the disk-usage answer. Its size and reference count come from
// "UsageData"; the engine's -1 for "not computed" becomes no value.
struct DockerVolumeUsage {
    std::string name;                           // "Name"
    std::map<std::string, std::string> labels;  // "Labels"
    std::optional<std::int64_t> bytes;          // "UsageData"."Size"
    std::optional<std::int64_t> referenceCount; // "UsageData"."RefCount"
    std::string mountpoint{};                   // "Mountpoint": where the engine keeps the data

    static DockerVolumeUsage fromJSON(const nlohmann::json& object, const std::string& where);

    friend bool operator==(const DockerVolumeUsage&, const DockerVolumeUsage&) = default;
};

} // namespace duruzivoza
