#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace duruzivoza {

// One volume of the disk-usage answer, or the engine's record of one volume.
// Its size and reference count come from "UsageData" (only the disk-usage
// answer has it); the engine's -1 for "not computed" becomes no value.
struct DockerVolumeUsage {
    std::string name;                           // "Name"
    std::map<std::string, std::string> labels;  // "Labels"
    std::optional<std::int64_t> bytes;          // "UsageData"."Size"
    std::optional<std::int64_t> referenceCount; // "UsageData"."RefCount"
    std::string mountpoint{};                   // "Mountpoint": where the engine keeps the data
    std::string createdAt{};                    // "CreatedAt", as the engine wrote it

    static DockerVolumeUsage fromJSON(const nlohmann::json& object, const std::string& where);
    // The engine's answer about one volume ("GET /volumes/<name>"), by the
    // same rules. Throws DockerDecodingError when it is not such an object.
    static DockerVolumeUsage decode(std::string_view body);

    friend bool operator==(const DockerVolumeUsage&, const DockerVolumeUsage&) = default;
};

} // namespace duruzivoza
