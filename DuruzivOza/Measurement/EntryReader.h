#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <optional>

namespace duruzivoza {

// The file-system calls a walk makes for each entry. The live reader calls the
// system; tests wrap it to make chosen entries unreadable (as root, permissions
// alone deny nothing). Both operations never follow a final symbolic link.
// A walk may call statAt and openDirectoryAt from several threads at once:
// implementations must allow that. Like FileSystemCalls, every operation answers a failure as
// minus its errno.
class EntryReader {
public:
    virtual ~EntryReader() = default;

    // lstat of `name` relative to the open folder `directory` (or AT_FDCWD
    // with a full path). Answers 0, or minus the errno of the failure.
    virtual int statAt(int directory, const char* name, struct stat& status) const;

    // statAt, and the entry's birth time in nanoseconds since the epoch where
    // the file system keeps one, from the same call. This base answers
    // statAt() and no birth time, so a reader that only overrides statAt()
    // is still asked; the live reader makes one statx call.
    virtual int examineAt(int directory, const char* name, struct stat& status,
                          std::optional<std::int64_t>& birthTime) const;

    // Opens the folder `name` relative to `directory` for listing, with
    // O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC.
    // Answers the descriptor, or minus the errno of the failure.
    virtual int openDirectoryAt(int directory, const char* name) const;

    static const EntryReader& live();
    static std::shared_ptr<const EntryReader> shared();
};

} // namespace duruzivoza
