#include "Removal/VerifiedEntry.h"

#include "Measurement/ScanIdentityProbe.h"
#include "Platform/MountInfo.h"
#include "Platform/PlainPath.h"

#include <fcntl.h>

#include <cerrno>

namespace duruzivoza {

namespace fs = std::filesystem;

namespace {

bool matches(const EntryStatus& status, const ScanIdentity& identity) {
    return identity.matches(status.device, status.inode, ScanIdentityProbe::kindOf(status.mode), status.birthTime,
                            status.changeTime);
}

// A folder that is not where the identity says, or not one without links.
bool isChange(int error) { return error == -ENOENT || error == -ELOOP || error == -ENOTDIR; }

} // namespace

bool onAnotherMount(const EntryStatus& entry, const EntryStatus& folder) {
    return entry.device != folder.device || (entry.mountID && folder.mountID && *entry.mountID != *folder.mountID);
}

int VerifiedEntry::open(const FileSystemCalls& calls, const ScanIdentity& identity, VerifiedEntry& entry) {
    const auto path = PlainPath::of(identity.path, PlainPath::Root::refused);
    const auto parent = PlainPath::of(identity.canonicalParent, PlainPath::Root::allowed);
    entry.path = path.value_or(identity.path);
    if (!path || !parent) {
        return -EINVAL;
    }
    entry.name = entry.path.filename().native();
    entry.canonicalPath = *parent / entry.name;
    entry.parent = ScopedDescriptor(calls, calls.openFolderWithoutLinks(parent->c_str()));
    if (!entry.parent.isOpen()) {
        int error = entry.parent.get();
        return isChange(error) ? changed : error;
    }
    if (int result = calls.statAt(entry.parent.get(), "", entry.parentStatus); result != 0) {
        return result;
    }
    if (int result = calls.statAt(entry.parent.get(), entry.name.c_str(), entry.status); result != 0) {
        return result == -ENOENT ? changed : result;
    }
    return matches(entry.status, identity) ? 0 : changed;
}

int VerifiedEntry::recheck(const FileSystemCalls& calls) {
    EntryStatus now;
    if (int result = calls.statAt(parent.get(), name.c_str(), now); result != 0) {
        return result == -ENOENT ? changed : result;
    }
    if (!now.sameObject(status) || (now.mode & S_IFMT) != (status.mode & S_IFMT) ||
        (now.birthTime && status.birthTime && *now.birthTime != *status.birthTime)) {
        return changed;
    }
    status = now;
    return 0;
}

bool VerifiedEntry::isMountPoint() const { return onAnotherMount(status, parentStatus); }

std::optional<VerifiedEntry::Mounts> VerifiedEntry::mountsInTable(const FileSystemCalls& calls) const {
    std::string table;
    if (calls.readMountTable(table) != 0) {
        return std::nullopt;
    }
    Mounts mounts;
    const std::string& place = canonicalPath.native();
    for (const auto& mount : MountInfo::parse(table)) {
        const std::string& point = mount.mountPoint.native();
        if (point == place) {
            mounts.atEntry = true;
        } else if (point.size() > place.size() + 1 && point.compare(0, place.size(), place) == 0 &&
                   point[place.size()] == '/') {
            mounts.below = true;
        }
    }
    return mounts;
}

} // namespace duruzivoza
