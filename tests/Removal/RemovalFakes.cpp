#include "RemovalFakes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <fstream>
#include <mutex>
#include <sstream>

namespace duruzivoza::test {
namespace {

namespace fs = std::filesystem;

std::mutex folderDescriptorsLock;

int hooked(const ScriptedFileSystemCalls::Hook& hook, const fs::path& path) { return hook ? hook(path) : 0; }

} // namespace

fs::path ScriptedFileSystemCalls::pathOf(int directory, const char* name) {
    if (directory == AT_FDCWD) {
        return fs::path(name);
    }
    char buffer[4096];
    std::string link = "/proc/self/fd/" + std::to_string(directory);
    ssize_t length = ::readlink(link.c_str(), buffer, sizeof buffer);
    fs::path folder = length > 0 ? fs::path(std::string(buffer, static_cast<std::size_t>(length))) : fs::path("?");
    if (name == nullptr || name[0] == '\0') {
        return folder;
    }
    return folder / name;
}

int ScriptedFileSystemCalls::statAt(int directory, const char* name, EntryStatus& status) const {
    auto path = pathOf(directory, name);
    if (int result = hooked(beforeStat, path); result != 0) {
        return result;
    }
    int result = FileSystemCalls::statAt(directory, name, status);
    if (result == 0 && adjustStatus) {
        adjustStatus(path, status);
    }
    return result;
}

int ScriptedFileSystemCalls::statFollowing(const char* name, EntryStatus& status) const {
    fs::path path(name);
    if (int result = hooked(beforeStat, path); result != 0) {
        return result;
    }
    int result = FileSystemCalls::statFollowing(name, status);
    if (result == 0 && adjustStatus) {
        std::error_code error;
        auto canonical = fs::canonical(path, error);
        adjustStatus(error ? path : canonical, status);
    }
    return result;
}

int ScriptedFileSystemCalls::openAt(int directory, const char* name, int flags, mode_t mode) const {
    auto path = pathOf(directory, name);
    if (int result = hooked(beforeOpen, path); result != 0) {
        return result;
    }
    int descriptor = 0;
    if (replaceOpen) {
        descriptor = replaceOpen(path, flags);
    }
    if (descriptor == 0) {
        descriptor = FileSystemCalls::openAt(directory, name, flags, mode);
    }
    if (descriptor >= 0 && (flags & O_DIRECTORY) != 0) {
        std::lock_guard lock(folderDescriptorsLock);
        folderDescriptors_[descriptor] = true;
        int now = ++openFolders;
        int most = mostOpenFolders.load();
        while (now > most && !mostOpenFolders.compare_exchange_weak(most, now)) {
        }
    }
    return descriptor;
}

int ScriptedFileSystemCalls::close(int descriptor) const {
    {
        std::lock_guard lock(folderDescriptorsLock);
        if (folderDescriptors_.erase(descriptor) > 0) {
            --openFolders;
        }
    }
    return FileSystemCalls::close(descriptor);
}

int ScriptedFileSystemCalls::listNames(int directory, std::vector<std::string>& names) const {
    if (int result = hooked(beforeList, pathOf(directory, "")); result != 0) {
        return result;
    }
    return FileSystemCalls::listNames(directory, names);
}

int ScriptedFileSystemCalls::unlinkAt(int directory, const char* name, int flags) const {
    if (int result = hooked(beforeUnlink, pathOf(directory, name)); result != 0) {
        return result;
    }
    return FileSystemCalls::unlinkAt(directory, name, flags);
}

int ScriptedFileSystemCalls::makeDirectoryAt(int directory, const char* name, mode_t mode) const {
    if (int result = hooked(beforeMakeDirectory, pathOf(directory, name)); result != 0) {
        return result;
    }
    return FileSystemCalls::makeDirectoryAt(directory, name, mode);
}

int ScriptedFileSystemCalls::renameNoReplace(int fromDirectory, const char* from, int toDirectory,
                                             const char* to) const {
    if (int result = hooked(beforeRename, pathOf(toDirectory, to)); result != 0) {
        return result;
    }
    return FileSystemCalls::renameNoReplace(fromDirectory, from, toDirectory, to);
}

int ScriptedFileSystemCalls::writeAll(int descriptor, std::string_view bytes) const {
    if (beforeWrite) {
        if (int result = beforeWrite(descriptor); result != 0) {
            return result;
        }
    }
    return FileSystemCalls::writeAll(descriptor, bytes);
}

bool entryExists(const fs::path& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

std::map<std::string, std::string> without(std::map<std::string, std::string> entries,
                                           const std::vector<std::string>& removed) {
    std::erase_if(entries, [&](const auto& entry) {
        for (const auto& gone : removed) {
            if (entry.first == gone || entry.first.starts_with(gone + "/")) {
                return true;
            }
        }
        return false;
    });
    return entries;
}

std::map<std::string, std::string> snapshot(const fs::path& root) {
    std::map<std::string, std::string> entries;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::none, error);
         it != fs::recursive_directory_iterator(); it.increment(error)) {
        struct stat status {};
        if (::lstat(it->path().c_str(), &status) != 0) {
            continue;
        }
        std::ostringstream description;
        description << std::oct << (status.st_mode & 07777) << std::dec << " i" << status.st_ino << ' ';
        if (S_ISLNK(status.st_mode)) {
            description << "link " << fs::read_symlink(it->path(), error).native();
        } else if (S_ISDIR(status.st_mode)) {
            description << "folder";
        } else if (S_ISFIFO(status.st_mode)) {
            description << "fifo";
        } else if (S_ISREG(status.st_mode)) {
            std::ifstream in(it->path(), std::ios::binary);
            std::ostringstream content;
            content << in.rdbuf();
            // FNV-1a of the content.
            std::uint64_t hash = 1469598103934665603ull;
            for (unsigned char byte : content.str()) {
                hash = (hash ^ byte) * 1099511628211ull;
            }
            description << "file " << status.st_size << ' ' << std::hex << hash << std::dec;
        } else {
            description << "other";
        }
        entries[fs::relative(it->path(), root).native()] = description.str();
    }
    return entries;
}

} // namespace duruzivoza::test
