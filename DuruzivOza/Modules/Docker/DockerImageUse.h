#pragma once

#include <string>

namespace duruzivoza {

// Whether a container still uses an image.
class DockerImageUse {
public:
    enum class Kind { runningContainer, heldByStoppedContainer, unused };

    // A running or restarting container uses it; that container's name.
    static DockerImageUse runningContainer(std::string name) { return {Kind::runningContainer, std::move(name)}; }
    // Only containers that are not running use it; the first one's name (or
    // a placeholder when the engine counts users it does not list).
    static DockerImageUse heldByStoppedContainer(std::string name) {
        return {Kind::heldByStoppedContainer, std::move(name)};
    }
    static DockerImageUse unused() { return {Kind::unused, {}}; }

    Kind kind() const { return kind_; }
    // The container's display name; empty for `unused`.
    const std::string& name() const { return name_; }
    // True when the engine's prune of unused images could take it (no
    // running container holds it).
    bool isPruned() const { return kind_ != Kind::runningContainer; }

    friend bool operator==(const DockerImageUse&, const DockerImageUse&) = default;

private:
    DockerImageUse(Kind kind, std::string name) : kind_(kind), name_(std::move(name)) {}

    Kind kind_;
    std::string name_;
};

} // namespace duruzivoza
