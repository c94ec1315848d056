#pragma once

#include "Model/ScanIdentity.h"

#include <optional>
#include <string>

namespace duruzivoza {

// The container volume a row was scanned as. A volume is named by its user,
// and a name can be given again: a compose project's "down -v" and "up"
// remove a volume and make a new one under the same name. What the engine
// says of the volume (when its data folder last changed status, and where it
// keeps that folder) and, where this user can examine it, the data folder
// itself tell the volume of the scan from another of the same name.
struct DockerVolumeIdentity {
    // "Name" of the engine's volume record.
    std::string name{};
    // "CreatedAt" as the engine wrote it (the local driver gives the time,
    // to the second, its data folder's status last changed); empty when the
    // engine gave none.
    std::string createdAt{};
    // "Mountpoint": the data folder's path; empty when the engine gave none.
    std::string mountpoint{};
    // The data folder at `mountpoint` as examined then (the entry itself,
    // never a link's target); absent when it could not be examined (a
    // rootful engine keeps it where other users cannot search).
    std::optional<ScanIdentity> dataFolder{};

    // Whether the volume read now is the one of the scan: the same name,
    // creation time and data folder path, and, when the scan examined the
    // data folder, the same folder still (device and inode, its birth time
    // where both readings have one, else a change time not later than the
    // scan's). A data folder examined at the scan that cannot be examined
    // now is not taken for the same.
    bool isSameVolume(const DockerVolumeIdentity& now) const {
        if (now.name != name || now.createdAt != createdAt || now.mountpoint != mountpoint) {
            return false;
        }
        if (!dataFolder) {
            return true;
        }
        if (!now.dataFolder) {
            return false;
        }
        const auto& folder = *now.dataFolder;
        return dataFolder->matches(folder.device, folder.inode, folder.kind, folder.birthTime,
                                   folder.changeTime.value_or(0));
    }

    friend bool operator==(const DockerVolumeIdentity&, const DockerVolumeIdentity&) = default;
};

} // namespace duruzivoza
