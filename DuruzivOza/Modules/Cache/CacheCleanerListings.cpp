// The rows the cache cleaner finds by listing folders: ~/.cache and the
// temporary folders.
#include "Modules/Cache/CacheCleaner.h"
#include "Modules/Cache/CacheGroup.h"
#include "Modules/Cache/CacheRows.h"
#include "Modules/Cache/NewestModification.h"
#include "Removal/Trash.h"
#include "Services/AITools/FolderListing.h"
#include "Support/DurationText.h"
#include "Support/Localization.h"
#include "Support/PathIdentity.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <charconv>
#include <cstdint>
#include <map>
#include <string_view>

namespace duruzivoza {

namespace fs = std::filesystem;

namespace {

std::string slugOfKey(const fs::path& path) { return PathIdentity::slug(PathIdentity::canonical(path)); }

} // namespace

std::optional<CleanupLocation> CacheCleaner::xdgCacheLocation(const Claims& claims) const {
    const fs::path folder = home_ / ".cache";
    if (!somethingExists(folder)) {
        return std::nullopt;
    }
    std::vector<fs::path> kept;
    bool leftOut = false;
    for (auto& entry : CacheRows::listing(folder, true)) {
        if (claims.excludes(entry)) {
            leftOut = true;
        } else {
            kept.push_back(std::move(entry));
        }
    }
    if (kept.empty()) {
        return std::nullopt;
    }
    auto location = byPreference();
    location.id = "cache.package.xdg-cache";
    location.groupID = std::string(CacheGroup::packageManagers);
    location.title = L("cache.xdg.title");
    location.url = folder;
    location.evidence = EvidenceLevel::certain;
    // Every desktop program keeps its cache here, running ones included:
    // nothing is chosen for the user.
    location.risk = RiskTier::off;
    if (leftOut) {
        location.warning = L("cache.xdg.excluded.warning");
    }
    location.removalPaths = std::move(kept);
    return location;
}

std::vector<CleanupLocation> CacheCleaner::temporaryLocations(const Claims& claims, std::stop_token stop) const {
    const Date now = now_();
    const auto seconds = [](double value) {
        return std::chrono::duration_cast<Date::duration>(std::chrono::duration<double>(std::min(value, 1e9)));
    };
    const Date activeAfter = now - seconds(thresholds_.activeAge);
    const Date staleBefore = now - seconds(thresholds_.staleAge);
    const uid_t user = ::getuid();

    std::vector<CleanupLocation> rows;
    std::unordered_set<std::string> seenFolders;
    for (const auto& folder : temporaryDirectories_) {
        // Two spellings of one folder give its rows once.
        if (!seenFolders.insert(PathIdentity::canonical(folder)).second) {
            continue;
        }
        std::vector<fs::path> stale;
        std::vector<fs::path> active;
        for (const auto& entry : CacheRows::listing(folder, true)) {
            if (stop.stop_requested()) {
                return rows;
            }
            const std::string name = entry.filename().native();
            struct stat status {};
            if (Trash::isVolumeTrashName(name) || ::lstat(entry.c_str(), &status) != 0 || status.st_uid != user ||
                claims.excludes(entry)) {
                continue;
            }
            auto reading = NewestModification::of(entry, activeAfter, stop);
            if (!reading.newest || reading.holdsSpecialFile) {
                continue;
            }
            if (reading.isRecent(activeAfter)) {
                active.push_back(entry);
            } else if (reading.isComplete && *reading.newest <= staleBefore) {
                stale.push_back(entry);
            }
        }
        if (!stale.empty()) {
            rows.push_back(staleTemporaryLocation(folder, std::move(stale)));
        }
        if (!active.empty()) {
            rows.push_back(activeTemporaryLocation(folder, std::move(active)));
        }
    }
    return rows;
}

CleanupLocation CacheCleaner::staleTemporaryLocation(const fs::path& folder, std::vector<fs::path> entries) const {
    const std::string age = DurationText::days(thresholds_.staleAge);
    const auto count = static_cast<std::int64_t>(entries.size());
    auto location = byPreference();
    location.id = "cache.temp.stale." + slugOfKey(folder);
    location.groupID = std::string(CacheGroup::temporary);
    location.title = L("cache.temp.stale.title", folder.filename().native(), age, count);
    location.url = folder;
    location.evidence = EvidenceLevel::strong;
    location.risk = RiskTier::off;
    location.warning = L("cache.temp.stale.warning", age);
    location.preconditions = {Precondition{L("cache.temp.stale.precondition", age), true,
                                           PreconditionCheck::untouchedFor(thresholds_.staleAge)}};
    location.removalPaths = std::move(entries);
    return location;
}

CleanupLocation CacheCleaner::activeTemporaryLocation(const fs::path& folder, std::vector<fs::path> entries) const {
    const std::string age = DurationText::hours(thresholds_.activeAge);
    const auto count = static_cast<std::int64_t>(entries.size());
    auto location = byPreference();
    location.id = "cache.temp.active." + slugOfKey(folder);
    location.groupID = std::string(CacheGroup::temporary);
    location.title = L("cache.temp.active.title", folder.filename().native(), count);
    location.url = folder;
    location.sizing = LocationSizing::notSized();
    location.evidence = EvidenceLevel::strong;
    location.risk = RiskTier::locked;
    location.warning = L("cache.temp.active.warning", age);
    location.preconditions = {Precondition{L("cache.temp.active.precondition", age), false,
                                           PreconditionCheck::untouchedFor(thresholds_.activeAge)}};
    location.removalPaths = std::move(entries);
    return location;
}

} // namespace duruzivoza
