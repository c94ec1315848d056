#include "Access/PermissionInventory.h"

#include "Measurement/ProtectedFolders.h"
#include "Support/Localization.h"

#include <cerrno>

namespace duruzivoza {

PermissionInventory::PermissionInventory(std::filesystem::path homeFolder, AccessFileSystem files,
                                         FullDiskAccessReader fullDiskAccessReader, DisplayName folderTitle)
    : home(std::move(homeFolder)), fileSystem(std::move(files)), fullDiskAccess(std::move(fullDiskAccessReader)),
      displayName(std::move(folderTitle)) {
    if (!fullDiskAccess) {
        fullDiskAccess = [] { return FullDiskAccessStatus::undetermined; };
    }
    if (!displayName) {
        displayName = localizedName;
    }
}

std::vector<PermissionEntry> PermissionInventory::entries(bool personalFoldersOn) const {
    std::vector<PermissionEntry> result;
    PermissionStatus diskStatus = PermissionStatus::undetermined;
    switch (fullDiskAccess()) {
    case FullDiskAccessStatus::granted:
        diskStatus = PermissionStatus::granted;
        break;
    case FullDiskAccessStatus::notGranted:
        diskStatus = PermissionStatus::denied;
        break;
    case FullDiskAccessStatus::undetermined:
        diskStatus = PermissionStatus::undetermined;
        break;
    }
    result.push_back({PermissionEntry::FullDiskAccess{}, L("permission.full_disk_access"), diskStatus});

    for (const auto& folder : ProtectedFolders::personalFolders(home)) {
        PermissionStatus status = PermissionStatus::notAsked;
        if (personalFoldersOn) {
            auto denial = fileSystem.read(folder, true);
            if (!denial) {
                status = PermissionStatus::granted;
            } else if (*denial == EACCES || *denial == EPERM) {
                status = PermissionStatus::denied;
            } else if (*denial == ENOENT || *denial == ENOTDIR) {
                status = PermissionStatus::absent;
            } else {
                status = PermissionStatus::undetermined;
            }
        }
        result.push_back({PermissionEntry::PersonalFolder{folder}, displayName(folder), status});
    }
    return result;
}

std::string PermissionInventory::localizedName(const std::filesystem::path& folder) {
    std::string text = folder.string();
    while (text.size() > 1 && text.back() == '/') {
        text.pop_back();
    }
    return std::filesystem::path(text).filename().string();
}

} // namespace duruzivoza
