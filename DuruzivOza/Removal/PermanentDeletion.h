#pragma once

#include "Platform/FileSystemCalls.h"
#include "Removal/VerifiedEntry.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace duruzivoza {

// Something a deletion left in place, and why.
struct LeftEntry {
    enum class Reason {
        // Another mounted file system (or another device) lies here; it is
        // never entered.
        otherFileSystem,
        // A system call refused (`errnoValue` says why).
        failed,
        // The entry was replaced or moved while it was being deleted.
        changedDuringRemoval,
    };

    std::filesystem::path path;
    Reason reason = Reason::failed;
    int errnoValue = 0;

    friend bool operator==(const LeftEntry&, const LeftEntry&) = default;
};

// What a deletion did.
struct DeletionReport {
    // The path itself is gone.
    bool removed = false;
    // What was left in place (at most `PermanentDeletion::keptLeftEntries`
    // entries, the first ones met), and how many in all.
    std::vector<LeftEntry> left;
    std::int64_t leftCount = 0;
    // How many entries below the path were removed (so a path that is left
    // can still have lost what it held).
    std::int64_t removedBelow = 0;
    // What the entries this deletion removed held (lengths and blocks), as
    // the measurement counts them: a file when its last link went (a file
    // with links elsewhere frees nothing), a folder its own blocks (and no
    // length).
    std::int64_t removedLogicalBytes = 0;
    std::int64_t removedAllocatedBytes = 0;
};

// Permanent deletion, descriptor by descriptor:
// - the path's own entry is examined without following it: a symbolic link,
//   a FIFO, a device node or a file is unlinked as itself;
// - a folder is opened with O_NOFOLLOW | O_DIRECTORY | O_NONBLOCK and its
//   identity checked against what was examined; everything below it is
//   examined with fstatat(AT_SYMLINK_NOFOLLOW) and removed with unlinkat
//   relative to its open folder, so no symbolic link is followed at any depth
//   and a folder renamed meanwhile never leads elsewhere;
// - a folder on another device or mount than the path (a mounted file
//   system, a bind mount) is never entered: it is left in place and reported,
//   and so are the folders above it, which then cannot be emptied;
// - a failure is reported and the rest goes on.
// At most `openFolderLimit` folders are held open; deeper folders close the
// shallowest ones, which are reopened through ".." and checked by their
// (device, inode) before they are used again.
class PermanentDeletion {
public:
    static constexpr std::size_t keptLeftEntries = 100;

    explicit PermanentDeletion(std::shared_ptr<const FileSystemCalls> calls = FileSystemCalls::shared(),
                               std::size_t openFolderLimit = 48);

    // Deletes the entry at `path` (an absolute path without "." or ".."
    // components; a link in a folder above it is followed, as any path is).
    DeletionReport remove(const std::filesystem::path& path) const;

    // Deletes the entry `name` of the open folder `parent`, examined as
    // `status` (the folder itself as `parentStatus`); `path` only names it in
    // the report. Nothing is resolved by path: the deletion starts from the
    // descriptor.
    DeletionReport removeAt(int parent, const std::string& name, const EntryStatus& status,
                            const EntryStatus& parentStatus, const std::filesystem::path& path) const;
    // The same for an entry verified just before.
    DeletionReport remove(const VerifiedEntry& entry) const {
        return removeAt(entry.parent.get(), entry.name, entry.status, entry.parentStatus, entry.path);
    }

private:
    std::shared_ptr<const FileSystemCalls> calls_;
    std::size_t openFolderLimit_;
};

} // namespace duruzivoza
