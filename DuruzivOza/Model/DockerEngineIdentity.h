#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace duruzivoza {

// The container engine a row was scanned on: the socket its endpoint
// resolved to, as a file (its device and inode), and what the engine says of
// itself in its information answer. Two engines can report the same id (it
// may come from a key file they share), so the data folder and the name
// count as well.
struct DockerEngineIdentity {
    // The resolved endpoint's socket path, as it was then.
    std::string socketPath{};
    // The socket file's device and inode; absent when it could not be
    // examined.
    std::optional<std::uint64_t> device{};
    std::optional<std::uint64_t> inode{};
    // "ID", "DockerRootDir" and "Name" of the engine's information answer;
    // empty when the engine did not give them.
    std::string engineID{};
    std::string rootFolder{};
    std::string name{};

    // Whether `now` is the same engine: the same socket file (both known)
    // and the same id, data folder and name. The path may differ (a link to
    // the same socket).
    bool isSameEngine(const DockerEngineIdentity& now) const {
        return device && inode && now.device == device && now.inode == inode && now.engineID == engineID &&
               now.rootFolder == rootFolder && now.name == name;
    }

    friend bool operator==(const DockerEngineIdentity&, const DockerEngineIdentity&) = default;
};

} // namespace duruzivoza
