/*
 * Builds the full candidate paths from the home folder and examines them in list order, stopping
 * at the first lstat that succeeds. Failures other than absence are remembered until the loop
 * ends, so an unreadable early candidate does not hide a readable later one.
 */
#include "Modules/Docker/DockerDiskImageLocator.h"

#include "Measurement/FileMeasurement.h"

#include <sys/stat.h>

#include <cerrno>
#include <optional>

namespace duruzivoza {

DockerDiskImageLocator DockerDiskImageLocator::desktopEdition(std::filesystem::path home) {
    return DockerDiskImageLocator(std::move(home),
                                  {".docker/desktop/vms/0/data/Docker.raw", ".docker/desktop/vms/0/Docker.raw"});
}

std::vector<std::filesystem::path> DockerDiskImageLocator::candidates() const {
    std::vector<std::filesystem::path> paths;
    for (const auto& relative : relativeCandidates_) {
        paths.push_back(home_ / relative);
    }
    return paths;
}

DockerDiskImageMeasurement DockerDiskImageLocator::measure() const {
    std::optional<std::int32_t> lastError;
    for (const auto& candidate : candidates()) {
        struct stat record {};
        if (::lstat(candidate.c_str(), &record) == 0) {
            const FileFacts facts = FileMeasurement::facts(record);
            return DockerDiskImage{candidate, facts.logicalBytes, facts.allocatedBytes};
        }
        // Saved at once, since a later library call may overwrite errno.
        const int error = errno;
        // ENOTDIR or EACCES, for example, is kept and ends as `unreadable` if no later candidate
        // succeeds.
        if (error != ENOENT) {
            lastError = error;
        }
    }
    if (lastError) {
        return DockerDiskImageError::unreadable(*lastError);
    }
    return DockerDiskImageError::notFound();
}

} // namespace duruzivoza
