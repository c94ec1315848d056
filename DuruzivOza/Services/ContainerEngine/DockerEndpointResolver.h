#pragma once

#include "Services/ContainerEngine/DockerEndpoint.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace duruzivoza {

// Finds the engine's socket: DOCKER_HOST first, then the current context of
// the Docker configuration in ~/.docker, last the conventional path. It only
// reads the environment it was given and two kinds of JSON files; it never
// opens the socket or checks that it exists.
class DockerEndpointResolver {
public:
    using Environment = std::map<std::string, std::string>;

    static constexpr std::string_view conventionalSocketPath = "/var/run/docker.sock";

    DockerEndpointResolver(std::filesystem::path home, Environment environment)
        : home_(std::move(home)), environment_(std::move(environment)) {}

    // The live resolver: the current user's home folder and the process environment.
    static DockerEndpointResolver live();

    const std::filesystem::path& home() const { return home_; }
    const Environment& environment() const { return environment_; }

    // Throws DockerEndpointError::unsupportedHost when DOCKER_HOST or the
    // current context names anything but a Unix socket; unreadable or
    // malformed configuration files only make it fall back.
    DockerEndpoint resolve() const;

private:
    std::optional<std::string> currentContextName() const;
    std::optional<std::string> contextHost(const std::string& name) const;

    std::filesystem::path home_;
    Environment environment_;
};

} // namespace duruzivoza
