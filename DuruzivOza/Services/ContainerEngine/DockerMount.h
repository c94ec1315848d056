#pragma once

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>

namespace duruzivoza {

// One mount of a container.
struct DockerMount {
    std::string type;                // "Type"
    std::optional<std::string> name; // "Name"
    std::string destination;         // "Destination"

    // Exactly "volume".
    bool isVolume() const { return type == "volume"; }

    static DockerMount fromJSON(const nlohmann::json& object, const std::string& where);

    friend bool operator==(const DockerMount&, const DockerMount&) = default;
};

} // namespace duruzivoza
