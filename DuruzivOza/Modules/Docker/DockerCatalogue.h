#pragma once

#include "Model/CleanupLocation.h"
#include "Modules/Docker/DockerDiskImageLocator.h"

#include <filesystem>
#include <vector>

namespace duruzivoza {

// The container module's rows that are not engine objects: Docker Desktop's
// disk image and two fixed notes. None of them can be removed; all are shown
// also while the engine is down.
class DockerCatalogue {
public:
    explicit DockerCatalogue(const std::filesystem::path& home)
        : locator_(DockerDiskImageLocator::desktopEdition(home)) {}
    explicit DockerCatalogue(DockerDiskImageLocator locator) : locator_(std::move(locator)) {}

    const DockerDiskImageLocator& locator() const { return locator_; }

    // The locator's measurement, unchanged.
    DockerDiskImageMeasurement measureDiskImage() const { return locator_.measure(); }

    // The row of a measured disk image: its length as the logical size,
    // nothing reclaimable.
    static CleanupLocation diskImageLocation(const DockerDiskImage& image);
    // The row of a disk image that could not be measured: unsized, with the
    // missing or denied warning.
    static CleanupLocation diskImageLocation(const DockerDiskImageError& error);
    static CleanupLocation diskImageLocation(const DockerDiskImageMeasurement& measurement);

    // The note on what lives inside the disk image, then the note on space
    // the engine's disk-usage answer does not show.
    static std::vector<CleanupLocation> notes();
    // The notes of an engine that runs natively, without a disk image: the
    // note on space the disk-usage answer does not show, in its own words.
    static std::vector<CleanupLocation> nativeNotes();

private:
    DockerDiskImageLocator locator_;
};

} // namespace duruzivoza
