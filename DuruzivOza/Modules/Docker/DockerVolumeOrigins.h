#pragma once

#include "Modules/Docker/DockerStoredData.h"

#include <cstdint>
#include <string>
#include <vector>

namespace duruzivoza {

// What the engine's images declare as volume directories, condensed: how
// many images declare any, how many declare only database data directories,
// and which database engines those are. Explains volumes nothing else names.
struct DockerVolumeOrigins {
    std::int64_t declaringImageCount = 0;
    std::int64_t databaseImageCount = 0;
    // Distinct database kinds of the database images, sorted by label.
    std::vector<DockerStoredData> engines{};
    // Every image's configuration was read.
    bool isComplete = false;

    // Origins that were not read.
    static DockerVolumeOrigins none() { return {}; }

    // One list of declared directories per inspected image.
    static DockerVolumeOrigins measure(const std::vector<std::vector<std::string>>& declarations, bool isComplete);

    // Complete, with at least one declaring image, all of them database images.
    bool everyDeclarationIsADatabase() const {
        return declaringImageCount == databaseImageCount && declaringImageCount > 0 && isComplete;
    }
    // The engines' labels joined with " · ".
    std::string engineNames() const;

    friend bool operator==(const DockerVolumeOrigins&, const DockerVolumeOrigins&) = default;
};

} // namespace duruzivoza
