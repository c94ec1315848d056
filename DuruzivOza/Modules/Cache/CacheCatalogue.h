#pragma once

#include "Model/CleanupLocation.h"

#include <filesystem>
#include <vector>

namespace duruzivoza {

// The cache module's fixed places: Xcode's data folders, the caches of the
// package managers and of five conda installations, the user's logs, and four
// notes on places that are shown but never removed. Built in code; it touches
// no file, so every row comes back whether its place exists or not (the
// location measurer drops the missing ones).
//
// Every place lies under the home folder except the two simulator notes,
// which lie under the system root. Path texts are appended as they are:
// "%20" in a folder name stays three characters.
class CacheCatalogue {
public:
    CacheCatalogue(std::filesystem::path homeDirectory, std::filesystem::path systemRoot);

    const std::filesystem::path& home() const { return home_; }
    const std::filesystem::path& systemRoot() const { return systemRoot_; }

    // ~/Library/Caches, whose children the cleaner lists.
    std::filesystem::path cachesDirectory() const;

    // The 26 rows: Xcode, package managers, the system row, the notes.
    std::vector<CleanupLocation> locations() const;

    std::vector<CleanupLocation> xcodeLocations() const;
    std::vector<CleanupLocation> packageManagerLocations() const;
    std::vector<CleanupLocation> systemLocations() const;
    std::vector<CleanupLocation> explanatoryLocations() const;

private:
    std::filesystem::path home_;
    std::filesystem::path systemRoot_;
};

} // namespace duruzivoza
