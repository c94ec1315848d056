#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace duruzivoza {

// One line of /proc/<pid>/mountinfo, with the octal escapes of its paths
// ("\040" for a space) decoded.
struct MountInfoEntry {
    std::int64_t mountID = 0;
    std::int64_t parentID = 0;
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::string root;                 // the folder of the file system mounted here
    std::filesystem::path mountPoint; // where it is mounted
    std::vector<std::string> mountOptions;
    std::string fileSystemType;
    std::string source; // "/dev/sda1", "server:/export", "tmpfs" ...
    std::vector<std::string> superOptions;

    bool isReadOnly() const;

    bool operator==(const MountInfoEntry&) const = default;
};

namespace MountInfo {

// The entries of a mountinfo text in its order; malformed lines are skipped.
std::vector<MountInfoEntry> parse(std::string_view text);

// "\040" and the other three-digit octal escapes of the kernel, decoded.
std::string decodeEscapes(std::string_view text);

// Whether the entry is a kernel or system pseudo file system, or another
// mount that is no storage volume of its own (proc, sysfs, cgroups, device
// nodes, snap images, container layers, tmpfs under /run and /dev, a
// read-only tmpfs anywhere ...). The root file system is never hidden,
// whatever its type.
bool isHidden(const MountInfoEntry& entry);

// Whether the entry's data comes through a network or a user-space file
// system (NFS, SMB, 9p, sshfs, any FUSE mount ...): reading it may wait on a
// server or a helper process, or download what it reads.
bool isNetworkOrUserSpace(const MountInfoEntry& entry);

// The entries listed as volumes: the visible ones, and of several mounts on
// one mount point only the last (the others are covered by it). Table order.
std::vector<MountInfoEntry> visibleVolumes(const std::vector<MountInfoEntry>& entries);

} // namespace MountInfo
} // namespace duruzivoza
