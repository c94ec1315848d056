#pragma once

#include <optional>
#include <string>

namespace duruzivoza {

// What a ping tells about the engine.
struct DockerDaemon {
    // The "Api-Version" the engine announced, when it is a usable version
    // (digits separated by single dots); absent otherwise.
    std::optional<std::string> apiVersion;

    friend bool operator==(const DockerDaemon&, const DockerDaemon&) = default;
};

} // namespace duruzivoza
