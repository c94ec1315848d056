#pragma once

#include "Model/ScanIdentity.h"

#include <cstdint>
#include <optional>
#include <string>

namespace duruzivoza {

// The container engine a row was scanned on: what the engine says of itself
// in its information answer, its data folder as a file, and the socket its
// endpoint resolved to, as a file (its device and inode). Two engines can
// report the same id (it may come from a key file they share), so the data
// folder and the name count as well; and another engine can be started over
// another data folder moved to the scanned one's path, so the data folder
// counts as a file too, not only by its path.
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
    // The folder at `rootFolder` as examined then (the entry itself, never a
    // link's target); absent when it could not be examined.
    std::optional<ScanIdentity> rootFolderIdentity{};

    // Whether `now` is the very socket file of the scan (both known).
    bool isSameSocketFile(const DockerEngineIdentity& now) const {
        return device && inode && now.device == device && now.inode == inode;
    }

    // Whether `now` is the same engine. An engine is its id, data folder and
    // name: all three must be the same, and a data folder examined at the
    // scan must be the same folder still (isSameRootFolder). The socket file
    // only tells a restart from a swap: every start of an engine binds a new
    // one, so a new socket file is the same engine only at the scanned path
    // and only when the engine said at the scan who it is (its id and data
    // folder). The same socket file may be reached through another path (a
    // link to it).
    bool isSameEngine(const DockerEngineIdentity& now) const {
        if (now.engineID != engineID || now.rootFolder != rootFolder || now.name != name ||
            !isSameRootFolder(now.rootFolderIdentity)) {
            return false;
        }
        if (isSameSocketFile(now)) {
            return true;
        }
        return now.socketPath == socketPath && !engineID.empty() && !rootFolder.empty();
    }

    // Whether the data folder examined now is the one examined at the scan:
    // the same device and inode, and the same birth time where both readings
    // have one. Its change time is not compared: an engine may make and
    // remove entries at the top of its data folder whenever it starts, and a
    // restart is the same engine. Not examined at the scan, nothing is compared; examined
    // then but not now, it is not taken for the same.
    bool isSameRootFolder(const std::optional<ScanIdentity>& now) const {
        if (!rootFolderIdentity) {
            return true;
        }
        if (!now || now->device != rootFolderIdentity->device || now->inode != rootFolderIdentity->inode ||
            now->kind != rootFolderIdentity->kind) {
            return false;
        }
        return !rootFolderIdentity->birthTime || !now->birthTime || *rootFolderIdentity->birthTime == *now->birthTime;
    }

    friend bool operator==(const DockerEngineIdentity&, const DockerEngineIdentity&) = default;
};

} // namespace duruzivoza
