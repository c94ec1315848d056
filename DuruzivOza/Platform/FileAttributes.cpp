#include "Platform/FileAttributes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace duruzivoza::FileAttributes {

bool isCompressed(const std::filesystem::path& path, const struct stat& expected) {
    struct statx reading {};
    if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | AT_STATX_DONT_SYNC, STATX_INO,
                &reading) != 0) {
        return false;
    }
    if (reading.stx_ino != expected.st_ino ||
        makedev(reading.stx_dev_major, reading.stx_dev_minor) != expected.st_dev) {
        return false;
    }
    return (reading.stx_attributes_mask & STATX_ATTR_COMPRESSED) != 0 &&
           (reading.stx_attributes & STATX_ATTR_COMPRESSED) != 0;
}

bool isAutomountPoint(const std::filesystem::path& path) {
    struct statx reading {};
    if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | AT_STATX_DONT_SYNC, 0, &reading) != 0) {
        return false;
    }
    return (reading.stx_attributes_mask & STATX_ATTR_AUTOMOUNT) != 0 &&
           (reading.stx_attributes & STATX_ATTR_AUTOMOUNT) != 0;
}

} // namespace duruzivoza::FileAttributes
