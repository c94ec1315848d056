#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace duruzivoza {

// What one status call says about a directory entry (the entry itself, never
// a link's target).
struct EntryStatus {
    mode_t mode = 0;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    uid_t owner = 0;
    std::uint64_t linkCount = 0;
    // The id of the mount the entry lies on, when the system reports one. Two
    // mounts of one file system (bind mounts) share a device number but not
    // a mount id.
    std::optional<std::uint64_t> mountID;
    // The entry's length and the bytes it holds on disk (blocks × 512).
    std::int64_t size = 0;
    std::int64_t allocatedBytes = 0;
    // When the entry was made, in nanoseconds since the epoch, where the file
    // system reports it; and when its status last changed. An inode number
    // can be handed out again once its file is deleted: the birth time (or,
    // lacking it, the change time) tells the new entry from the old one.
    std::optional<std::int64_t> birthTime;
    std::int64_t changeTime = 0;

    bool isDirectory() const { return S_ISDIR(mode); }
    bool isSymbolicLink() const { return S_ISLNK(mode); }
    bool sameObject(const EntryStatus& other) const { return device == other.device && inode == other.inode; }
};

// The file-system calls of the removal engine (moving to the Trash and
// deleting), as a seam: the base class makes the real calls, tests override
// single operations to inject failures (EACCES, ENOSPC, EXDEV, an entry that
// vanishes, another device below a folder). Every operation answers 0 (or a
// descriptor) on success and minus the errno on failure; none throws. Every
// operation may be called from any thread.
class FileSystemCalls {
public:
    virtual ~FileSystemCalls() = default;

    // Status of `name` relative to the open folder `directory` (AT_FDCWD with
    // a full path), the final symbolic link not followed. An empty name
    // describes `directory` itself.
    virtual int statAt(int directory, const char* name, EntryStatus& status) const;

    // Status of a path with every symbolic link followed.
    virtual int statFollowing(const char* path, EntryStatus& status) const;

    // openat; O_CLOEXEC is always added.
    virtual int openAt(int directory, const char* name, int flags, mode_t mode = 0) const;

    virtual int close(int descriptor) const;

    // Every name in the open folder except "." and "..", in listing order.
    // The descriptor stays open and usable by the caller.
    virtual int listNames(int directory, std::vector<std::string>& names) const;

    // unlinkat; AT_REMOVEDIR in `flags` removes an empty folder.
    virtual int unlinkAt(int directory, const char* name, int flags) const;

    virtual int makeDirectoryAt(int directory, const char* name, mode_t mode) const;

    // Renames without ever replacing what is at the destination (EEXIST when
    // something is there). Across mounts the answer is EXDEV: nothing is ever
    // copied.
    virtual int renameNoReplace(int fromDirectory, const char* from, int toDirectory, const char* to) const;

    // Swaps two entries at once (RENAME_EXCHANGE): each name then shows what
    // the other showed. -EINVAL where the file system cannot swap.
    virtual int renameExchange(int firstDirectory, const char* first, int secondDirectory, const char* second) const;

    // Writes all bytes (retrying short writes and interruptions).
    virtual int writeAll(int descriptor, std::string_view bytes) const;

    // fsync.
    virtual int synchronize(int descriptor) const;

    // Reads up to `size` bytes (retrying interruptions); answers how many
    // were read, 0 at the end of the file.
    virtual std::int64_t readSome(int descriptor, char* buffer, std::size_t size) const;

    // openat2 with RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS: no symbolic
    // link is followed at any component of `name`. Answers -ENOSYS where the
    // kernel has no openat2.
    virtual int openAtResolvingNoLinks(int directory, const char* name, int flags) const;

    // The mount table of this process (/proc/self/mountinfo) as text.
    virtual int readMountTable(std::string& text) const;

    // Opens the folder at the full path `path` for use as the parent of an
    // act, following no symbolic link at any component: through openat2
    // where the kernel has it, else folder by folder from "/" with
    // O_NOFOLLOW | O_DIRECTORY. A path with a link in it answers -ELOOP or
    // -ENOTDIR; "." and ".." components are refused with -EINVAL.
    int openFolderWithoutLinks(const char* path) const;

    static const FileSystemCalls& live();
    static std::shared_ptr<const FileSystemCalls> shared();
};

// Closes a descriptor of a FileSystemCalls when it goes out of scope.
class ScopedDescriptor {
public:
    ScopedDescriptor(const FileSystemCalls& calls, int descriptor) : calls_(&calls), descriptor_(descriptor) {}
    ~ScopedDescriptor() { reset(); }
    ScopedDescriptor(const ScopedDescriptor&) = delete;
    ScopedDescriptor& operator=(const ScopedDescriptor&) = delete;
    ScopedDescriptor(ScopedDescriptor&& other) noexcept : calls_(other.calls_), descriptor_(other.release()) {}
    ScopedDescriptor& operator=(ScopedDescriptor&& other) noexcept {
        if (this != &other) {
            reset();
            calls_ = other.calls_;
            descriptor_ = other.release();
        }
        return *this;
    }

    int get() const { return descriptor_; }
    bool isOpen() const { return descriptor_ >= 0; }
    int release() {
        int descriptor = descriptor_;
        descriptor_ = -1;
        return descriptor;
    }
    void reset() {
        if (descriptor_ >= 0) {
            calls_->close(descriptor_);
            descriptor_ = -1;
        }
    }

private:
    const FileSystemCalls* calls_;
    int descriptor_;
};

// The user id that names the current user's per-volume Trash folders.
namespace CurrentUser {
uid_t id();
} // namespace CurrentUser

} // namespace duruzivoza
