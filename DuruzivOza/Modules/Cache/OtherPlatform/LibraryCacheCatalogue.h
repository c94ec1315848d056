#pragma once

#include "Model/CleanupLocation.h"

#include <filesystem>
#include <vector>

namespace duruzivoza {

// The cache module's fixed places in the other platform's layout: its
// developer tools' data folders, the package caches it keeps in the user's
// library folder, the user's logs there, and four notes on places that are
// shown but never removed; with them, in their old order, this system's
// package-manager rows of the cache catalogue. Built in code; it touches no
// file, so every row comes back whether its place exists or not (the
// location measurer drops the missing ones).
//
// Every place lies under the home folder except the two simulator notes,
// which lie under the system root. Path texts are appended as they are:
// "%20" in a folder name stays three characters.
class LibraryCacheCatalogue {
public:
    LibraryCacheCatalogue(std::filesystem::path homeDirectory, std::filesystem::path systemRoot);

    // The user's caches folder in the library, whose children are each a row.
    std::filesystem::path cachesDirectory() const;

    // The 26 rows: the developer tools, package managers, the logs, the notes.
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
