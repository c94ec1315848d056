#include "Access/AccessFileSystem.h"

#include "Support/DirectoryReadability.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace duruzivoza {
namespace {

AccessInspection inspectLive(const std::filesystem::path& path) {
    struct stat facts {};
    if (::lstat(path.c_str(), &facts) != 0) {
        return AccessFailure{static_cast<std::int32_t>(errno)};
    }
    return AccessFacts{static_cast<std::uint32_t>(facts.st_uid), static_cast<std::uint16_t>(facts.st_mode & 07777), 0,
                       S_ISDIR(facts.st_mode)};
}

std::optional<std::int32_t> readLive(const std::filesystem::path& path, bool isDirectory) {
    if (isDirectory) {
        DIR* stream = ::opendir(path.c_str());
        if (stream == nullptr) {
            return static_cast<std::int32_t>(errno);
        }
        ::closedir(stream);
        return std::nullopt;
    }
    return DirectoryReadability::denialCode(path);
}

} // namespace

const AccessFileSystem& AccessFileSystem::live() {
    static const AccessFileSystem fileSystem{inspectLive, readLive};
    return fileSystem;
}

} // namespace duruzivoza
