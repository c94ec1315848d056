#pragma once

// Stand-ins for the removal engine's seams, shared by the removal tests.

#include "Platform/FileSystemCalls.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace duruzivoza::test {

// The live file-system calls, with hooks that see the full path of each call
// and may answer instead (a negative errno) or let the call through (0).
// `adjustStatus` may change what a status call reports (device numbers,
// mount ids, owners) for chosen paths.
class ScriptedFileSystemCalls : public FileSystemCalls {
public:
    using Hook = std::function<int(const std::filesystem::path&)>;

    Hook beforeStat;
    Hook beforeOpen;
    Hook beforeUnlink;
    Hook beforeRename; // sees the destination path
    Hook beforeMakeDirectory;
    Hook beforeList;
    std::function<int(int descriptor)> beforeWrite;
    std::function<void(const std::filesystem::path&, EntryStatus&)> adjustStatus;
    // Answers a descriptor of its own choosing for an open (or 0 to let it through).
    std::function<int(const std::filesystem::path&, int flags)> replaceOpen;

    mutable std::atomic<int> openFolders{0};
    mutable std::atomic<int> mostOpenFolders{0};

    int statAt(int directory, const char* name, EntryStatus& status) const override;
    int statFollowing(const char* path, EntryStatus& status) const override;
    int openAt(int directory, const char* name, int flags, mode_t mode = 0) const override;
    int close(int descriptor) const override;
    int listNames(int directory, std::vector<std::string>& names) const override;
    int unlinkAt(int directory, const char* name, int flags) const override;
    int makeDirectoryAt(int directory, const char* name, mode_t mode) const override;
    int renameNoReplace(int fromDirectory, const char* from, int toDirectory, const char* to) const override;
    int writeAll(int descriptor, std::string_view bytes) const override;

    // The path a descriptor-relative name stands for.
    static std::filesystem::path pathOf(int directory, const char* name);

private:
    mutable std::map<int, bool> folderDescriptors_;
};

// What a tree holds, entry by entry (relative path → kind, mode, inode, and
// size and content hash or link target), read without following links
// (mounts below are listed too). Taken before and after a removal, it shows
// that nothing outside the plan was touched.
std::map<std::string, std::string> snapshot(const std::filesystem::path& root);

// Everything of a snapshot except what lies at or below the given relative
// paths.
std::map<std::string, std::string> without(std::map<std::string, std::string> entries,
                                           const std::vector<std::string>& removed);

// Whether anything (a link counts as itself) is at the path.
bool entryExists(const std::filesystem::path& path);

} // namespace duruzivoza::test
