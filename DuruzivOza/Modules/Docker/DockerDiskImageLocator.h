#pragma once

#include "Modules/Docker/DockerDiskImage.h"

#include <filesystem>
#include <vector>

namespace duruzivoza {

// Finds and measures Docker Desktop's disk image under the user's Library
// folder without asking the engine, so it works while the engine is stopped.
// On a machine without Docker Desktop (any Linux machine) nothing is there and
// the answer is `notFound`.
class DockerDiskImageLocator {
public:
    explicit DockerDiskImageLocator(std::filesystem::path home) : home_(std::move(home)) {}

    const std::filesystem::path& home() const { return home_; }

    // The places the image may be, most recent layout first.
    std::vector<std::filesystem::path> candidates() const;

    // One lstat per candidate (links are not followed) until one succeeds.
    // Absent candidates (ENOENT) are passed over; when none could be
    // examined, the last other error number wins over `notFound`.
    DockerDiskImageMeasurement measure() const;

private:
    std::filesystem::path home_;
};

} // namespace duruzivoza
