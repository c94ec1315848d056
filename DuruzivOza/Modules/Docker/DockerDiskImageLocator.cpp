#include "Modules/Docker/DockerDiskImageLocator.h"

#include "Measurement/FileMeasurement.h"

#include <sys/stat.h>

#include <cerrno>
#include <optional>

namespace duruzivoza {

std::vector<std::filesystem::path> DockerDiskImageLocator::candidates() const {
    return {
        home_ / "Library/Containers/com.docker.docker/Data/vms/0/data/Docker.raw",
        home_ / "Library/Containers/com.docker.docker/Data/vms/0/Docker.raw",
        home_ / "Library/Containers/com.docker.docker/Data/Docker.raw",
    };
}

DockerDiskImageMeasurement DockerDiskImageLocator::measure() const {
    std::optional<std::int32_t> lastError;
    for (const auto& candidate : candidates()) {
        struct stat record {};
        if (::lstat(candidate.c_str(), &record) == 0) {
            const FileFacts facts = FileMeasurement::facts(record);
            return DockerDiskImage{candidate, facts.logicalBytes, facts.allocatedBytes};
        }
        const int error = errno;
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
