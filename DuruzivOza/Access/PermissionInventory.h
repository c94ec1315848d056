#pragma once

#include "Access/AccessFileSystem.h"
#include "Access/FullDiskAccessStatus.h"
#include "Access/PermissionEntry.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace duruzivoza {

// The permissions page: Full Disk Access, then the six personal folders of
// the home as the user has them (Documents, Desktop, Downloads, Music,
// Pictures, Videos, or what "user-dirs.dirs" names for each).
struct PermissionInventory {
    using FullDiskAccessReader = std::function<FullDiskAccessStatus()>;
    using DisplayName = std::function<std::string(const std::filesystem::path&)>;

    std::filesystem::path home;
    AccessFileSystem fileSystem;
    FullDiskAccessReader fullDiskAccess; // callable from any thread
    DisplayName displayName;             // a folder's title; callable from any thread

    // Without a Full Disk Access reader, it is undetermined (this system has
    // no such switch); without a display name, localizedName.
    PermissionInventory(std::filesystem::path homeFolder, AccessFileSystem files,
                        FullDiskAccessReader fullDiskAccessReader = {}, DisplayName folderTitle = {});

    // Seven entries. Folders are opened only when the user has opted in to
    // personal-folder access; otherwise they are "not asked" and left alone.
    std::vector<PermissionEntry> entries(bool personalFoldersOn) const;

    // The name a folder is shown with: its last path component (Linux folder
    // names are already in the user's language).
    static std::string localizedName(const std::filesystem::path& folder);
};

} // namespace duruzivoza
