#include "Modules/Cache/CacheCleaner.h"

#include "Measurement/PathSpellings.h"
#include "Measurement/ProtectedFolders.h"
#include "Model/InformingRow.h"
#include "Modules/Cache/CacheGroup.h"
#include "Modules/Cache/CacheRows.h"
#include "Platform/ProcessEnvironment.h"
#include "Platform/ProgramFolders.h"
#include "Platform/UserFolders.h"
#include "Services/AITools/AIResidueCatalogue.h"
#include "Services/AITools/FolderListing.h"
#include "Support/CleanerLog.h"
#include "Support/Localization.h"
#include "Support/PathIdentity.h"

#include <exception>

namespace duruzivoza {

namespace fs = std::filesystem;

namespace {

std::string subjectOf(const CleanupLocation& location) {
    return location.url ? location.url->native() : location.title;
}

} // namespace

bool CacheCleaner::Claims::excludes(const fs::path& entry) const {
    const std::string key = PathIdentity::canonical(entry);
    if (offered.contains(key)) {
        return true;
    }
    for (const auto& place : owned) {
        if (PathText::liesIn(place, key)) {
            return true;
        }
    }
    return programFolders.touches(entry);
}

CacheCleaner::CacheCleaner(fs::path homeDirectory, fs::path systemRoot, std::vector<fs::path> temporaryDirectories,
                           TemporaryThresholds thresholds, bool scansProtectedFolders, Clock now,
                           CacheCleanerSeams seams)
    : home_(std::move(homeDirectory)), temporaryDirectories_(std::move(temporaryDirectories)), thresholds_(thresholds),
      scansProtectedFolders_(scansProtectedFolders), catalogue_(home_, std::move(systemRoot), seams.environment),
      now_(now ? std::move(now) : Clock([] { return std::chrono::system_clock::now(); })), seams_(std::move(seams)) {
    if (!seams_.claimedPaths) {
        seams_.claimedPaths = [home = home_, environment = seams_.environment] {
            return AIResidueCatalogue::claimedPaths(home, environment ? *environment : ProcessEnvironment::current());
        };
    }
    if (!seams_.applicationFolders) {
        seams_.applicationFolders = ProgramFolders::byDefault(home_);
    }
    if (!seams_.heldOpenPlaces) {
        seams_.heldOpenPlaces = [] { return HeldOpenPlaces::read(); };
    }
}

std::vector<fs::path> CacheCleaner::defaultTemporaryDirectories() {
    return UserFolders::temporaryFolders(ProcessEnvironment::current(), UserFolders::home());
}

std::string CacheCleaner::title() const { return L("cache.module.title"); }

std::vector<std::string> CacheCleaner::plannedGroupIDs() const {
    return {std::string(CacheGroup::xcode), std::string(CacheGroup::simulator),
            std::string(CacheGroup::packageManagers), std::string(CacheGroup::systemCaches),
            std::string(CacheGroup::temporary)};
}

Availability CacheCleaner::probe(std::stop_token) const { return Availability::available(); }

CleanupLocation CacheCleaner::byPreference() const { return CacheRows::byPreference(); }

ScanResult CacheCleaner::scan(std::stop_token stopToken, const ScanProgressHandler& progress) const {
    LocationMeasurer measurer(DeduplicatingSizer(PrivacyGate(home_)), stopToken, seams_.volumeOf);
    std::vector<CleanupItem> items;
    std::vector<ScanFailure> failures;

    const auto claimedURLs = seams_.claimedPaths();
    Claims claims;
    for (const auto& url : claimedURLs) {
        auto key = PathIdentity::canonical(url);
        claims.offered.insert(key);
        claims.owned.push_back(std::move(key));
    }
    for (const auto& folder : *seams_.applicationFolders) {
        claims.offered.insert(PathIdentity::canonical(folder));
    }
    claims.programFolders = ProgramFolders(*seams_.applicationFolders);

    auto measure = [&](const std::vector<CleanupLocation>& locations) {
        for (const auto& location : locations) {
            if (stopToken.stop_requested()) {
                return;
            }
            if (progress) {
                progress(ScanProgress{subjectOf(location), static_cast<std::int64_t>(items.size())});
            }
            auto item = measurer.item(location);
            if (!item) {
                continue;
            }
            if (location.url) {
                claims.offered.insert(PathIdentity::canonical(*location.url));
            }
            items.push_back(std::move(*item));
        }
    };

    if (seams_.buildProductRows) {
        measure(seams_.buildProductRows());
    }
    auto fixed = seams_.fixedRows ? seams_.fixedRows() : catalogue_.locations();
    if (seams_.notesOnlyWherePlacesExist) {
        for (auto& row : fixed) {
            row.showsWhenMissing = false;
        }
    }
    measure(fixed);
    if (!seams_.cacheChildFolders.empty()) {
        measure(cacheFolderChildLocations(claims, stopToken));
    } else if (auto xdg = xdgCacheLocation(claims)) {
        measure({*xdg});
    }
    if (seams_.cacheChildren) {
        measure(seams_.cacheChildren([&](const fs::path& entry) { return claims.excludes(entry); }));
    }
    measure(temporaryLocations(claims, stopToken));
    if (!stopToken.stop_requested() && seams_.simulatorRows) {
        measure(seams_.simulatorRows(failures, stopToken));
    }

    std::vector<fs::path> cacheRoots{home_ / ".cache"};
    if (seams_.cacheChildrenFolder) {
        cacheRoots.insert(cacheRoots.begin(), *seams_.cacheChildrenFolder);
    }
    cacheRoots.insert(cacheRoots.end(), seams_.cacheChildFolders.begin(), seams_.cacheChildFolders.end());
    if (auto note = handedOverNote(claimedURLs, cacheRoots)) {
        items.push_back(std::move(*note));
    }
    items = measurer.correctingSharedBytes(items);
    const std::string notes(CacheGroup::notes);
    for (auto note : {measurer.externalLinkNote("cache.note.external-links", notes),
                      measurer.sharedCloneNote("cache.note.shared-clones", notes),
                      measurer.sharedBetweenRowsNote("cache.note.shared-rows", notes)}) {
        if (note) {
            items.push_back(std::move(*note));
        }
    }
    return ScanResult(std::move(items), measurer.unreadablePaths(), measurer.unreadableFileCount(), std::move(failures),
                      {});
}

std::optional<CleanupItem> CacheCleaner::handedOverNote(const std::vector<fs::path>& claimed,
                                                        const std::vector<fs::path>& roots) {
    std::unordered_set<std::string> rootKeys;
    for (const auto& root : roots) {
        rootKeys.insert(PathIdentity::canonical(root));
    }
    std::int64_t kept = 0;
    for (const auto& url : claimed) {
        if (somethingExists(url) && rootKeys.contains(PathIdentity::canonical(url.parent_path()))) {
            ++kept;
        }
    }
    if (kept == 0) {
        return std::nullopt;
    }
    return InformingRow{"cache.note.ai", std::string(CacheGroup::notes), L("cache.note.ai.title", kept),
                        L("cache.note.ai.reason"), L("cache.note.ai.warning")}
        .item();
}

} // namespace duruzivoza
