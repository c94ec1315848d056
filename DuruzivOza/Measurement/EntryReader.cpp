/*
 * Answers questions about directory entries through system calls and hands failures back as
 * negative errno values, so callers need not read errno themselves. The base class examines an
 * entry through the virtual statAt, while the live subclass fills the same struct stat from a
 * statx record and turns to statAt where the kernel lacks that call. Both share the folder
 * opening, and one live instance serves the whole process.
 */
#include "Measurement/EntryReader.h"

#include <fcntl.h>
#include <sys/sysmacros.h>

#include <cerrno>

namespace duruzivoza {

int EntryReader::statAt(int directory, const char* name, struct stat& status) const {
    if (::fstatat(directory, name, &status, AT_SYMLINK_NOFOLLOW) == 0) {
        return 0;
    }
    return -errno;
}

int EntryReader::examineAt(int directory, const char* name, struct stat& status,
                           std::optional<std::int64_t>& birthTime) const {
    // Cleared first so that a reused optional cannot carry the birth time of an earlier entry.
    birthTime.reset();
    return statAt(directory, name, status);
}

namespace {

struct timespec timeOf(const struct statx_timestamp& time) {
    struct timespec result {};
    result.tv_sec = time.tv_sec;
    result.tv_nsec = time.tv_nsec;
    return result;
}

// The system's reader: one statx call answers the status and the birth time.
class LiveEntryReader final : public EntryReader {
public:
    int examineAt(int directory, const char* name, struct stat& status,
                  std::optional<std::int64_t>& birthTime) const override {
        birthTime.reset();
        struct statx record {};
        // As lstat: the final link and automount point are left as they are.
        if (::statx(directory, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_BASIC_STATS | STATX_BTIME, &record) !=
            0) {
            // The kernel has no statx: the plain stat still answers, and the birth time stays
            // empty.
            if (errno == ENOSYS) {
                return statAt(directory, name, status);
            }
            return -errno;
        }
        status = {};
        // statx reports device numbers in two halves; joining them gives the same form as st_dev
        // from fstatat, so identities from either path compare equal.
        status.st_dev = makedev(record.stx_dev_major, record.stx_dev_minor);
        status.st_ino = record.stx_ino;
        status.st_mode = record.stx_mode;
        status.st_nlink = record.stx_nlink;
        status.st_uid = record.stx_uid;
        status.st_gid = record.stx_gid;
        status.st_rdev = makedev(record.stx_rdev_major, record.stx_rdev_minor);
        status.st_size = static_cast<off_t>(record.stx_size);
        status.st_blksize = static_cast<blksize_t>(record.stx_blksize);
        status.st_blocks = static_cast<blkcnt_t>(record.stx_blocks);
        status.st_atim = timeOf(record.stx_atime);
        status.st_mtim = timeOf(record.stx_mtime);
        status.st_ctim = timeOf(record.stx_ctime);
        // Without this bit the birth time was not supplied, and its zero fields would pass for the
        // epoch.
        if ((record.stx_mask & STATX_BTIME) != 0) {
            // For example, 2 s and 5 ns give 2000000005; the nanoseconds always count forward, so
            // -1 s and 999999999 ns give -1.
            birthTime = record.stx_btime.tv_sec * 1'000'000'000LL + record.stx_btime.tv_nsec;
        }
        return 0;
    }
};

} // namespace

int EntryReader::openDirectoryAt(int directory, const char* name) const {
    int descriptor;
    do {
        descriptor = ::openat(directory, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (descriptor < 0 && errno == EINTR);
    return descriptor >= 0 ? descriptor : -errno;
}

const EntryReader& EntryReader::live() { return *shared(); }

std::shared_ptr<const EntryReader> EntryReader::shared() {
    // Built once, even when threads race to the first call; this static share keeps the reference
    // from live() valid until static destruction.
    static const auto reader = std::make_shared<const LiveEntryReader>();
    return reader;
}

} // namespace duruzivoza
