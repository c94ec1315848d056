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

CacheCleaner::Pass::Pass(const CacheCleaner& cleaner, std::stop_token stopToken, const ScanProgressHandler& progress)
    : stopToken_(stopToken), progress_(progress),
      measurer_(DeduplicatingSizer(PrivacyGate(cleaner.home_)), stopToken, cleaner.seams_.volumeOf),
      claimedURLs_(cleaner.seams_.claimedPaths()) {
    for (const auto& url : claimedURLs_) {
        auto key = PathIdentity::canonical(url);
        claims_.offered.insert(key);
        claims_.owned.push_back(std::move(key));
    }
    for (const auto& folder : *cleaner.seams_.applicationFolders) {
        claims_.offered.insert(PathIdentity::canonical(folder));
    }
    claims_.programFolders = ProgramFolders(*cleaner.seams_.applicationFolders);
}

void CacheCleaner::Pass::measure(const std::vector<CleanupLocation>& locations) {
    for (const auto& location : locations) {
        if (stopToken_.stop_requested()) {
            return;
        }
        if (progress_) {
            progress_(ScanProgress{subjectOf(location), static_cast<std::int64_t>(items_.size())});
        }
        auto item = measurer_.item(location);
        if (!item) {
            continue;
        }
        if (location.url) {
            claims_.offered.insert(PathIdentity::canonical(*location.url));
        }
        items_.push_back(std::move(*item));
    }
}

ScanResult CacheCleaner::Pass::finish(const std::vector<fs::path>& cacheRoots) {
    if (auto note = handedOverNote(claimedURLs_, cacheRoots)) {
        items_.push_back(std::move(*note));
    }
    items_ = measurer_.correctingSharedBytes(items_);
    const std::string notes(CacheGroup::notes);
    for (auto note : {measurer_.externalLinkNote("cache.note.external-links", notes),
                      measurer_.sharedCloneNote("cache.note.shared-clones", notes),
                      measurer_.sharedBetweenRowsNote("cache.note.shared-rows", notes)}) {
        if (note) {
            items_.push_back(std::move(*note));
        }
    }
    return ScanResult(std::move(items_), measurer_.unreadablePaths(), measurer_.unreadableFileCount(),
                      std::move(failures_), {});
}

std::vector<CleanupLocation> CacheCleaner::shownFixedRows(std::vector<CleanupLocation> rows) const {
    if (seams_.notesOnlyWherePlacesExist) {
        for (auto& row : rows) {
            row.showsWhenMissing = false;
        }
    }
    return rows;
}

std::vector<CleanupLocation> CacheCleaner::cacheFolderLocations(const Claims& claims, std::stop_token stop) const {
    if (!seams_.cacheChildFolders.empty()) {
        return cacheFolderChildLocations(claims, stop);
    }
    if (auto xdg = xdgCacheLocation(claims)) {
        return {*xdg};
    }
    return {};
}

std::vector<fs::path> CacheCleaner::cacheRoots() const {
    std::vector<fs::path> roots{home_ / ".cache"};
    roots.insert(roots.end(), seams_.cacheChildFolders.begin(), seams_.cacheChildFolders.end());
    return roots;
}

ScanResult CacheCleaner::scan(std::stop_token stopToken, const ScanProgressHandler& progress) const {
    Pass pass(*this, stopToken, progress);
    pass.measure(shownFixedRows(catalogue_.locations()));
    pass.measure(cacheFolderLocations(pass.claims(), stopToken));
    pass.measure(temporaryLocations(pass.claims(), stopToken));
    return pass.finish(cacheRoots());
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
