#pragma once

#include "Model/CleanupLocation.h"
#include "Modules/Cache/CacheCleaner.h"

#include <filesystem>
#include <string>
#include <vector>

namespace duruzivoza {

// The rows of the other platform's per-user caches folder in the library:
// one per child, a note for the media applications' caches, and the
// superseded versions of a versioned family apart.
class LibraryCachesListing {
public:
    explicit LibraryCachesListing(std::filesystem::path folder) : folder_(std::move(folder)) {}

    const std::filesystem::path& folder() const { return folder_; }

    // One row per child that `excluded` leaves (hidden entries left out).
    std::vector<CleanupLocation> rows(const CacheCleanerSeams::Excluded& excluded) const;

    static CleanupLocation childLocation(const std::filesystem::path& child,
                                         std::vector<std::filesystem::path> removalPaths);
    static CleanupLocation mediaLibraryLocation(const std::filesystem::path& child);
    static std::vector<CleanupLocation> versionedLocations(const std::filesystem::path& family);
    static std::string childWarning(const std::string& name);

private:
    std::filesystem::path folder_;
};

} // namespace duruzivoza
