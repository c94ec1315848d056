#pragma once

#include <string>

namespace duruzivoza {

// Who a volume belongs to.
class DockerVolumeOwner {
public:
    enum class Kind { project, inferredProject, unknown };

    // Named by one of the project labels on the volume.
    static DockerVolumeOwner project(std::string name) { return {Kind::project, std::move(name)}; }
    // Taken from the volume's own name and confirmed by a project label elsewhere.
    static DockerVolumeOwner inferredProject(std::string name) { return {Kind::inferredProject, std::move(name)}; }
    static DockerVolumeOwner unknown() { return {Kind::unknown, {}}; }

    Kind kind() const { return kind_; }
    // The project's name; empty for `unknown`.
    const std::string& name() const { return name_; }

    friend bool operator==(const DockerVolumeOwner&, const DockerVolumeOwner&) = default;

private:
    DockerVolumeOwner(Kind kind, std::string name) : kind_(kind), name_(std::move(name)) {}

    Kind kind_;
    std::string name_;
};

} // namespace duruzivoza
