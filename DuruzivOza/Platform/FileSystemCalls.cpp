#include "Platform/FileSystemCalls.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace duruzivoza {
namespace {

void fill(EntryStatus& status, const struct statx& record) {
    status.mode = record.stx_mode;
    status.device = (static_cast<std::uint64_t>(record.stx_dev_major) << 32) | record.stx_dev_minor;
    status.inode = record.stx_ino;
    status.owner = record.stx_uid;
    status.linkCount = record.stx_nlink;
    status.mountID.reset();
#ifdef STATX_MNT_ID
    if ((record.stx_mask & STATX_MNT_ID) != 0) {
        status.mountID = record.stx_mnt_id;
    }
#endif
}

int statxAt(int directory, const char* name, int flags, EntryStatus& status) {
    struct statx record {};
    unsigned int mask = STATX_BASIC_STATS;
#ifdef STATX_MNT_ID
    mask |= STATX_MNT_ID;
#endif
    if (name[0] == '\0') {
        flags |= AT_EMPTY_PATH;
    }
    if (::statx(directory, name, flags | AT_NO_AUTOMOUNT, mask, &record) != 0) {
        return -errno;
    }
    fill(status, record);
    return 0;
}

} // namespace

int FileSystemCalls::statAt(int directory, const char* name, EntryStatus& status) const {
    return statxAt(directory, name, AT_SYMLINK_NOFOLLOW, status);
}

int FileSystemCalls::statFollowing(const char* path, EntryStatus& status) const {
    return statxAt(AT_FDCWD, path, 0, status);
}

int FileSystemCalls::openAt(int directory, const char* name, int flags, mode_t mode) const {
    int descriptor;
    do {
        descriptor = ::openat(directory, name, flags | O_CLOEXEC, mode);
    } while (descriptor < 0 && errno == EINTR);
    return descriptor < 0 ? -errno : descriptor;
}

int FileSystemCalls::close(int descriptor) const {
    // A close interrupted by a signal has still released the descriptor on
    // Linux: it is never retried.
    return ::close(descriptor) == 0 ? 0 : -errno;
}

int FileSystemCalls::listNames(int directory, std::vector<std::string>& names) const {
    names.clear();
    int copy = ::fcntl(directory, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) {
        return -errno;
    }
    DIR* listing = ::fdopendir(copy);
    if (listing == nullptr) {
        int error = errno;
        ::close(copy);
        return -error;
    }
    // The copy shares the descriptor's position: start from the beginning.
    ::rewinddir(listing);
    int result = 0;
    while (true) {
        errno = 0;
        const dirent* entry = ::readdir(listing);
        if (entry == nullptr) {
            result = errno == 0 ? 0 : -errno;
            break;
        }
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) {
            continue;
        }
        names.emplace_back(entry->d_name);
    }
    ::closedir(listing);
    return result;
}

int FileSystemCalls::unlinkAt(int directory, const char* name, int flags) const {
    return ::unlinkat(directory, name, flags) == 0 ? 0 : -errno;
}

int FileSystemCalls::makeDirectoryAt(int directory, const char* name, mode_t mode) const {
    return ::mkdirat(directory, name, mode) == 0 ? 0 : -errno;
}

int FileSystemCalls::renameNoReplace(int fromDirectory, const char* from, int toDirectory, const char* to) const {
    if (::renameat2(fromDirectory, from, toDirectory, to, RENAME_NOREPLACE) == 0) {
        return 0;
    }
    int error = errno;
    if (error != EINVAL && error != ENOSYS) {
        return -error;
    }
    // A file system without the no-replace flag: look first, then rename.
    // The destination name was reserved by the caller beforehand, so the gap
    // between the two calls is not one another program of ours can fill.
    struct stat existing {};
    if (::fstatat(toDirectory, to, &existing, AT_SYMLINK_NOFOLLOW) == 0) {
        return -EEXIST;
    }
    if (errno != ENOENT) {
        return -errno;
    }
    return ::renameat(fromDirectory, from, toDirectory, to) == 0 ? 0 : -errno;
}

int FileSystemCalls::writeAll(int descriptor, std::string_view bytes) const {
    while (!bytes.empty()) {
        ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return -errno;
        }
        if (written == 0) {
            return -EIO;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
}

int FileSystemCalls::synchronize(int descriptor) const {
    return ::fsync(descriptor) == 0 ? 0 : -errno;
}

const FileSystemCalls& FileSystemCalls::live() {
    static const FileSystemCalls calls;
    return calls;
}

std::shared_ptr<const FileSystemCalls> FileSystemCalls::shared() {
    static const std::shared_ptr<const FileSystemCalls> calls = std::make_shared<const FileSystemCalls>();
    return calls;
}

uid_t CurrentUser::id() {
    return ::getuid();
}

} // namespace duruzivoza
