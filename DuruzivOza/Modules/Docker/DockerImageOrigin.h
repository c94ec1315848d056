#pragma once

#include <string>

namespace duruzivoza {

// Where an image came from.
class DockerImageOrigin {
public:
    enum class Kind { builtHere, fromRegistry, unstated };

    // Built on this machine by a compose project (from the image's labels).
    static DockerImageOrigin builtHere(std::string project, std::string service) {
        return {Kind::builtHere, std::move(project), std::move(service)};
    }
    // Pulled from the named registry host.
    static DockerImageOrigin fromRegistry(std::string host) { return {Kind::fromRegistry, std::move(host), {}}; }
    static DockerImageOrigin unstated() { return {Kind::unstated, {}, {}}; }

    Kind kind() const { return kind_; }
    // builtHere: the project.
    const std::string& project() const { return first_; }
    // builtHere: the service.
    const std::string& service() const { return second_; }
    // fromRegistry: the host.
    const std::string& host() const { return first_; }

    friend bool operator==(const DockerImageOrigin&, const DockerImageOrigin&) = default;

private:
    DockerImageOrigin(Kind kind, std::string first, std::string second)
        : kind_(kind), first_(std::move(first)), second_(std::move(second)) {}

    Kind kind_;
    std::string first_;
    std::string second_;
};

} // namespace duruzivoza
