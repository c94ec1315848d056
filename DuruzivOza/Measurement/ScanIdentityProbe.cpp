#include "Measurement/ScanIdentityProbe.h"

#include "Platform/PlainPath.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <string>

namespace duruzivoza::ScanIdentityProbe {

namespace fs = std::filesystem;

ScanIdentity::Kind kindOf(mode_t mode) {
    switch (mode & S_IFMT) {
    case S_IFREG:
        return ScanIdentity::Kind::file;
    case S_IFDIR:
        return ScanIdentity::Kind::folder;
    case S_IFLNK:
        return ScanIdentity::Kind::link;
    default:
        return ScanIdentity::Kind::other;
    }
}

ScanIdentity identityOf(const fs::path& path, const fs::path& canonicalParent, const EntryStatus& status) {
    ScanIdentity identity;
    identity.path = path;
    identity.device = status.device;
    identity.inode = status.inode;
    identity.kind = kindOf(status.mode);
    identity.canonicalParent = canonicalParent;
    identity.birthTime = status.birthTime;
    identity.changeTime = status.changeTime;
    return identity;
}

std::optional<ScanIdentity> examine(const fs::path& path, int* errnoValue) {
    auto fail = [&](int error) -> std::optional<ScanIdentity> {
        if (errnoValue != nullptr) {
            *errnoValue = error;
        }
        return std::nullopt;
    };
    const auto plain = PlainPath::of(path, PlainPath::Root::refused);
    if (!plain) {
        return fail(EINVAL);
    }
    const fs::path& entry = *plain;
    const std::string name = entry.filename().native();
    // The path as a whole first: its own error (ENOENT, ENOTDIR,
    // ENAMETOOLONG ...) is the one that tells what became of it.
    struct stat status {};
    if (::lstat(entry.c_str(), &status) != 0) {
        return fail(errno);
    }
    std::unique_ptr<char, decltype(&std::free)> parent(::realpath(entry.parent_path().c_str(), nullptr), &std::free);
    if (!parent) {
        return fail(errno);
    }
    const fs::path canonicalParent(parent.get());
    // The entry as reached through the resolved parent: the identity belongs
    // to the place the removal will act on.
    EntryStatus found;
    if (int result = FileSystemCalls::shared()->statAt(AT_FDCWD, (canonicalParent / name).c_str(), found);
        result != 0) {
        return fail(-result);
    }
    return identityOf(path, canonicalParent, found);
}

} // namespace duruzivoza::ScanIdentityProbe
