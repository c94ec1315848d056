/*
 * Records which paths this user's other processes hold, and answers whether one lies in a given
 * folder. HeldOpenPlaces::read() walks the process folders once and collects working directories,
 * open descriptors and mapped files, each with the program's name. holderOf() then searches that
 * collection without touching the system again, so its answers are as old as the reading.
 * Processes that vanish or refuse access midway simply contribute less.
 */
#include "Services/Processes/HeldOpenPlaces.h"

#include "Platform/UniqueDescriptor.h"
#include "Services/Processes/ProcessFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <string>

namespace duruzivoza {

namespace {

// A kernel name of a path that is still there ("/..." without the marks of a
// deleted file or of a pseudo file such as "socket:[123]").
bool isPlace(std::string_view target) { return target.starts_with('/') && !target.ends_with(" (deleted)"); }

// Whole "maps" of one process, up to a bound no real process reaches.
std::string readMaps(int processFolder) {
    // An unopenable file gives empty text, which adds no places.
    UniqueDescriptor file(::openat(processFolder, "maps", O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW));
    std::string text;
    if (!file.isOpen()) {
        return text;
    }
    // Tested before each read, so the text can pass the limit by up to one buffer.
    constexpr std::size_t limit = 16u << 20;
    std::array<char, 65536> buffer{};
    while (text.size() < limit) {
        const ssize_t count = ::read(file.get(), buffer.data(), buffer.size());
        if (count <= 0) {
            break;
        }
        text.append(buffer.data(), static_cast<std::size_t>(count));
    }
    return text;
}

// The path column of "maps": what follows the fifth field.
void addMapped(const std::string& maps, const std::string& program, HeldOpenPlaces::Places& places) {
    std::size_t start = 0;
    while (start < maps.size()) {
        std::size_t end = maps.find('\n', start);
        if (end == std::string::npos) {
            end = maps.size();
        }
        const std::string_view line(maps.data() + start, end - start);
        // The earlier columns hold no slash, so the first " /" marks the path, and later spaces in
        // it are kept. Anonymous mappings and names such as "[heap]" have none and are skipped.
        const std::size_t slash = line.find(" /");
        if (slash != std::string_view::npos) {
            const auto path = line.substr(slash + 1);
            if (isPlace(path)) {
                places.emplace(std::string(path), program);
            }
        }
        start = end + 1;
    }
}

std::optional<std::string> linkTarget(int folder, const char* name) {
    std::array<char, PATH_MAX> target{};
    const ssize_t length = ::readlinkat(folder, name, target.data(), target.size());
    // readlinkat neither terminates the text nor reports truncation, so a completely filled buffer
    // counts as possibly cut off and is refused.
    if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) {
        return std::nullopt;
    }
    return std::string(target.data(), static_cast<std::size_t>(length));
}

} // namespace

HeldOpenPlaces HeldOpenPlaces::read(const std::filesystem::path& procRoot) {
    ProcessFiles files(procRoot);
    if (!files.isOpen()) {
        return {};
    }
    UniqueDescriptor root(::open(procRoot.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root.isOpen()) {
        return {};
    }
    const uid_t user = ::getuid();
    const pid_t self = ::getpid();
    Places places;
    for (const auto pid : files.pids().pids) {
        if (pid <= 0 || pid == self) {
            continue;
        }
        const std::string name = std::to_string(pid);
        // The lookups of cwd, fd and maps go through this descriptor, so they stay with the
        // process whose owner was checked, even if its number is reused.
        UniqueDescriptor folder(::openat(root.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
        struct stat facts {};
        if (!folder.isOpen() || ::fstat(folder.get(), &facts) != 0 || facts.st_uid != user) {
            continue;
        }
        // Stays empty when the name cannot be read; the places are recorded all the same.
        std::string program;
        if (auto comm = files.read(pid, "comm")) {
            program.assign(*comm);
            while (!program.empty() && program.back() == '\n') {
                program.pop_back();
            }
        }
        if (auto cwd = linkTarget(folder.get(), "cwd"); cwd && isPlace(*cwd)) {
            places.emplace(*cwd, program);
        }
        // The descriptor folder needs a descriptor of its own: closedir()
        // closes it.
        const int descriptors = ::openat(folder.get(), "fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
        if (descriptors >= 0) {
            // On success the listing owns the descriptor, which linkTarget() still uses until
            // closedir(). On failure ownership stays here, hence the plain close().
            if (DIR* listing = ::fdopendir(descriptors)) {
                while (const dirent* entry = ::readdir(listing)) {
                    if (entry->d_name[0] == '.') {
                        continue;
                    }
                    if (auto target = linkTarget(descriptors, entry->d_name); target && isPlace(*target)) {
                        places.emplace(*target, program);
                    }
                }
                ::closedir(listing);
            } else {
                ::close(descriptors);
            }
        }
        addMapped(readMaps(folder.get()), program, places);
    }
    return HeldOpenPlaces(std::move(places));
}

std::optional<std::string> HeldOpenPlaces::holderOf(std::string_view folderKey) const {
    // An empty key is a prefix of everything and would match the first place starting with a
    // slash.
    if (folderKey.empty()) {
        return std::nullopt;
    }
    // In sorted order the paths sharing the prefix stand together, so the search starts at the
    // first and stops at the first path without it.
    for (auto found = places_.lower_bound(std::string(folderKey)); found != places_.end(); ++found) {
        const std::string_view path = found->first;
        if (!path.starts_with(folderKey)) {
            break;
        }
        // The prefix must end at a path boundary. For "/a/b", "/a/b-old/x" comes first and is
        // passed over, then "/a/b/x" matches; stopping at the first miss would lose it.
        if (path.size() == folderKey.size() || path[folderKey.size()] == '/' || folderKey.ends_with('/')) {
            return found->second;
        }
    }
    return std::nullopt;
}

} // namespace duruzivoza
