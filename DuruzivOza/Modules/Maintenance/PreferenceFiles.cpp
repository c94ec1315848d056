/*
 * Lists folders, reads the type and date of entries, and reads file contents under a check of
 * identity. The identity that identify() returns is what contents() expects, so a caller
 * identifies an entry first and reads it afterwards. Failures come back as an empty or absent
 * result, which means an unreadable folder looks the same as an empty one. The objects hold no
 * state between calls, so one shared instance can serve several callers.
 */
#include "Modules/Maintenance/PreferenceFiles.h"

#include "Measurement/ScanIdentityProbe.h"
#include "Platform/UniqueDescriptor.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace duruzivoza {

std::vector<std::string> PreferenceFiles::names(const std::filesystem::path& folder) const {
    std::vector<std::string> names;
    DIR* directory = ::opendir(folder.c_str());
    if (directory == nullptr) {
        return names;
    }
    while (const dirent* entry = ::readdir(directory)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names.push_back(std::move(name));
        }
    }
    ::closedir(directory);
    return names;
}

std::optional<PreferenceFiles::Facts> PreferenceFiles::facts(const std::filesystem::path& file) const {
    struct stat status {};
    if (::lstat(file.c_str(), &status) != 0) {
        return std::nullopt;
    }
    Facts facts;
    facts.isRegularFile = S_ISREG(status.st_mode);
    auto sinceEpoch = std::chrono::seconds(status.st_mtim.tv_sec) + std::chrono::nanoseconds(status.st_mtim.tv_nsec);
    facts.modified = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(sinceEpoch));
    return facts;
}

std::optional<ScanIdentity> PreferenceFiles::identify(const std::filesystem::path& file) const {
    return ScanIdentityProbe::examine(file);
}

std::optional<std::string> PreferenceFiles::contents(const std::filesystem::path& file,
                                                     const ScanIdentity& expected) const {
    if (expected.kind != ScanIdentity::Kind::file) {
        return std::nullopt;
    }
    // Through the parent as it was resolved when the entry was identified.
    const std::filesystem::path place = expected.canonicalParent / file.filename();
    // O_NOFOLLOW covers only the last component, which is why the parent comes already resolved.
    // O_NONBLOCK keeps the open from waiting for a writer when a FIFO now stands at this name.
    UniqueDescriptor descriptor(::open(place.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!descriptor.isOpen()) {
        return std::nullopt;
    }
    struct stat status {};
    // Asking the descriptor, not the path, ties the answer to the file that the loop below reads,
    // even if the name is given to another file meanwhile.
    if (::fstat(descriptor.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
        static_cast<std::uint64_t>(status.st_dev) != expected.device ||
        static_cast<std::uint64_t>(status.st_ino) != expected.inode) {
        return std::nullopt;
    }
    if (status.st_size < 0 || static_cast<std::uint64_t>(status.st_size) > contentLimit) {
        return std::nullopt;
    }
    std::string bytes;
    char buffer[65536];
    while (true) {
        const ssize_t count = ::read(descriptor.get(), buffer, sizeof buffer);
        if (count < 0) {
            // A signal arrived before any data was read; the bytes gathered so far are still good,
            // so the read is repeated.
            if (errno == EINTR) {
                continue;
            }
            return std::nullopt;
        }
        if (count == 0) {
            break;
        }
        bytes.append(buffer, static_cast<std::size_t>(count));
        // The size checked above may be outdated if the file grows while it is read, so the limit
        // is enforced again on the bytes received. Exactly contentLimit bytes still pass.
        if (bytes.size() > contentLimit) {
            return std::nullopt;
        }
    }
    return bytes;
}

std::shared_ptr<const PreferenceFiles> PreferenceFiles::shared() {
    static const auto instance = std::make_shared<const PreferenceFiles>();
    return instance;
}

} // namespace duruzivoza
