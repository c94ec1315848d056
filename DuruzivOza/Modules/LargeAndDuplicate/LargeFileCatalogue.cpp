#include "Modules/LargeAndDuplicate/LargeFileCatalogue.h"

#include "Measurement/PathSpellings.h"
#include "Measurement/ProtectedFolders.h"
#include "Platform/UserFolders.h"

#include <algorithm>

namespace duruzivoza {
namespace fs = std::filesystem;

LargeFileCatalogue::LargeFileCatalogue(fs::path homeDirectory, bool scansPersonalFolders,
                                       std::vector<fs::path> managedFolders)
    : home_(std::move(homeDirectory)), scansPersonalFolders_(scansPersonalFolders),
      managedFolders_(std::move(managedFolders)) {}

std::vector<FileRoot> LargeFileCatalogue::roots() const {
    std::vector<FileRoot> roots{FileRoot{home_, false}};
    if (scansPersonalFolders_) {
        for (const auto& folder : ProtectedFolders::folders(home_)) {
            roots.push_back(FileRoot{folder, true});
        }
    }
    return roots;
}

std::vector<fs::path> LargeFileCatalogue::excludedDirectories() const {
    std::vector<fs::path> excluded{home_ / "Library",      home_ / ".Trash",  home_ / ".cache",
                                   home_ / ".local/share", home_ / ".config", home_ / ".local/state"};
    const std::string home = PathText::standardized(home_);
    for (const auto& folder : managedFolders_) {
        const std::string spelled = PathText::standardized(folder);
        // Only folders strictly inside the home: a base folder set to the
        // home itself (or above it) must not hide the whole walk.
        if (spelled == home || !PathText::liesIn(spelled, home)) {
            continue;
        }
        if (std::none_of(excluded.begin(), excluded.end(),
                         [&](const fs::path& known) { return PathText::standardized(known) == spelled; })) {
            excluded.emplace_back(spelled);
        }
    }
    return excluded;
}

std::vector<fs::path> LargeFileCatalogue::unscannedPersonalFolders() const {
    if (scansPersonalFolders_) {
        return {};
    }
    return ProtectedFolders::personalFolders(home_);
}

std::vector<fs::path> LargeFileCatalogue::liveManagedFolders() {
    return {UserFolders::dataHome(), UserFolders::configHome(), UserFolders::cacheHome(), UserFolders::stateHome()};
}

} // namespace duruzivoza
