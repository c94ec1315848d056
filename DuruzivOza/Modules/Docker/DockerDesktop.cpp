/*
 * Tries three fixed application paths in order and returns the first that the supplied test
 * accepts; the search itself does no disk access, so its result depends entirely on that test.
 */
#include "Modules/Docker/DockerDesktop.h"

#include <array>
#include <system_error>

namespace duruzivoza::DockerDesktop {

bool fileExists(const std::filesystem::path& path) {
    // With an error code passed in, a failed lookup gives false instead of throwing.
    std::error_code error;
    return std::filesystem::exists(path, error);
}

std::optional<std::filesystem::path> applicationURL(const ExistenceTest& fileSystem, const std::filesystem::path& home,
                                                    const std::filesystem::path& systemRoot) {
    const std::array<std::filesystem::path, 3> paths{
        systemRoot / "Applications/Docker.app",
        systemRoot / "System/Volumes/Data/Applications/Docker.app",
        home / "Applications/Docker.app",
    };
    for (const auto& path : paths) {
        if (fileSystem(path)) {
            return path;
        }
    }
    return std::nullopt;
}

} // namespace duruzivoza::DockerDesktop
