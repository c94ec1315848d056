#pragma once

#include "Model/CleanupLocation.h"

#include <filesystem>
#include <vector>

namespace duruzivoza {

// The cache module's fixed places: the caches of the package managers and of
// five conda installations in the home folder. Built in code; it touches no
// file, so every row comes back whether its place exists or not (the
// location measurer drops the missing ones).
class CacheCatalogue {
public:
    CacheCatalogue(std::filesystem::path homeDirectory, std::filesystem::path systemRoot);

    const std::filesystem::path& home() const { return home_; }
    const std::filesystem::path& systemRoot() const { return systemRoot_; }

    // The 12 rows of the package managers.
    std::vector<CleanupLocation> locations() const;

    std::vector<CleanupLocation> packageManagerLocations() const;

private:
    std::filesystem::path home_;
    std::filesystem::path systemRoot_;
};

} // namespace duruzivoza
