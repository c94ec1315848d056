#include "Platform/FileSystemCalls.h"

#include "Platform/PlainPath.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

namespace duruzivoza {
namespace {

std::int64_t nanoseconds(const struct statx_timestamp& time) { return time.tv_sec * 1'000'000'000LL + time.tv_nsec; }

void fill(EntryStatus& status, const struct statx& record) {
    status.mode = record.stx_mode;
    // Encoded as st_dev is, so that it compares with what lstat reports.
    status.device = static_cast<std::uint64_t>(makedev(record.stx_dev_major, record.stx_dev_minor));
    status.inode = record.stx_ino;
    status.owner = record.stx_uid;
    status.linkCount = record.stx_nlink;
    status.size = static_cast<std::int64_t>(record.stx_size);
    status.allocatedBytes = static_cast<std::int64_t>(record.stx_blocks) * 512;
    status.changeTime = nanoseconds(record.stx_ctime);
    status.birthTime.reset();
    if ((record.stx_mask & STATX_BTIME) != 0) {
        status.birthTime = nanoseconds(record.stx_btime);
    }
    status.mountID.reset();
#ifdef STATX_MNT_ID
    if ((record.stx_mask & STATX_MNT_ID) != 0) {
        status.mountID = record.stx_mnt_id;
    }
#endif
}

int statxAt(int directory, const char* name, int flags, EntryStatus& status) {
    struct statx record {};
    unsigned int mask = STATX_BASIC_STATS | STATX_BTIME;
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

int FileSystemCalls::renameExchange(int firstDirectory, const char* first, int secondDirectory,
                                    const char* second) const {
    return ::renameat2(firstDirectory, first, secondDirectory, second, RENAME_EXCHANGE) == 0 ? 0 : -errno;
}

std::int64_t FileSystemCalls::readSome(int descriptor, char* buffer, std::size_t size) const {
    while (true) {
        ssize_t read = ::read(descriptor, buffer, size);
        if (read >= 0) {
            return read;
        }
        if (errno != EINTR) {
            return -errno;
        }
    }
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

int FileSystemCalls::synchronize(int descriptor) const { return ::fsync(descriptor) == 0 ? 0 : -errno; }

int FileSystemCalls::openAtResolvingNoLinks(int directory, const char* name, int flags) const {
#ifdef SYS_openat2
    struct open_how how {};
    how.flags = static_cast<std::uint64_t>(flags | O_CLOEXEC);
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    long descriptor;
    int attempts = 0;
    do {
        descriptor = ::syscall(SYS_openat2, directory, name, &how, sizeof how);
    } while (descriptor < 0 && (errno == EINTR || (errno == EAGAIN && ++attempts < 16)));
    return descriptor < 0 ? -errno : static_cast<int>(descriptor);
#else
    (void)directory;
    (void)name;
    (void)flags;
    return -ENOSYS;
#endif
}

int FileSystemCalls::readMountTable(std::string& text) const {
    text.clear();
    int descriptor = openAt(AT_FDCWD, "/proc/self/mountinfo", O_RDONLY | O_NONBLOCK | O_NOCTTY);
    if (descriptor < 0) {
        return descriptor;
    }
    char buffer[16384];
    int result = 0;
    while (true) {
        ssize_t got = ::read(descriptor, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            result = -errno;
            break;
        }
        if (got == 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
    close(descriptor);
    return result;
}

int FileSystemCalls::openFolderWithoutLinks(const char* path) const {
    constexpr int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK;
    const std::string_view text(path);
    // "." and ".." are never part of a path acted on.
    if (!PlainPath::text(text, PlainPath::Root::allowed)) {
        return -EINVAL;
    }
    int descriptor = openAtResolvingNoLinks(AT_FDCWD, path, flags);
    if (descriptor != -ENOSYS) {
        return descriptor;
    }
    // No openat2: one folder after another from the root, none a link.
    int current = openAt(AT_FDCWD, "/", flags);
    if (current < 0) {
        return current;
    }
    for (std::size_t at = 1; at < text.size();) {
        std::size_t end = text.find('/', at);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        if (end > at) {
            std::string part(text.substr(at, end - at));
            int next = openAt(current, part.c_str(), flags);
            close(current);
            if (next < 0) {
                return next;
            }
            current = next;
        }
        at = end + 1;
    }
    return current;
}

const FileSystemCalls& FileSystemCalls::live() {
    static const FileSystemCalls calls;
    return calls;
}

std::shared_ptr<const FileSystemCalls> FileSystemCalls::shared() {
    static const std::shared_ptr<const FileSystemCalls> calls = std::make_shared<const FileSystemCalls>();
    return calls;
}

uid_t CurrentUser::id() { return ::getuid(); }

} // namespace duruzivoza
