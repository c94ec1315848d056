#pragma once

#include "Modules/Docker/DockerDiskImage.h"

#include <filesystem>
#include <vector>

namespace duruzivoza {

// Finds and measures Docker Desktop's disk image without asking the engine,
// so it works while the engine is stopped: where the desktop edition keeps
// its virtual disk (~/.docker/desktop/vms). Where nothing is there the answer
// is `notFound`.
class DockerDiskImageLocator {
public:
    // The places, relative to the home folder, most recent layout first.
    DockerDiskImageLocator(std::filesystem::path home, std::vector<std::filesystem::path> relativeCandidates)
        : home_(std::move(home)), relativeCandidates_(std::move(relativeCandidates)) {}

    // The desktop edition of this system: ".docker/desktop/vms/0/data/Docker.raw",
    // then ".docker/desktop/vms/0/Docker.raw".
    static DockerDiskImageLocator desktopEdition(std::filesystem::path home);

    const std::filesystem::path& home() const { return home_; }

    // The places the image may be, most recent layout first.
    std::vector<std::filesystem::path> candidates() const;

    // One lstat per candidate (links are not followed) until one succeeds.
    // Absent candidates (ENOENT) are passed over; when none could be
    // examined, the last other error number wins over `notFound`.
    DockerDiskImageMeasurement measure() const;

private:
    std::filesystem::path home_;
    std::vector<std::filesystem::path> relativeCandidates_;
};

} // namespace duruzivoza
