// The rows the cache cleaner finds by listing folders: ~/.cache, the children
// of ~/Library/Caches and the temporary folders.
#include "Measurement/MediaLibraryCaches.h"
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

constexpr std::array<std::string_view, 1> versionedFamilies{"ms-playwright"};
constexpr std::array<std::string_view, 3> cloudBacked{"CloudKit", "com.apple.cloudkit", "icloudmailagent"};
constexpr std::array<std::string_view, 4> refetched{"ms-playwright", "SiriTTS", "textunderstandingd",
                                                    "callintelligenced"};

template <std::size_t N>
bool beginsWithAny(std::string_view name, const std::array<std::string_view, N>& prefixes) {
    for (auto prefix : prefixes) {
        if (name.starts_with(prefix)) {
            return true;
        }
    }
    return false;
}

// The version after a name's last "-": a base-10 integer with an optional
// "+", within the signed 64-bit range, with a name before the dash.
std::optional<std::pair<std::string, std::int64_t>> versioned(const std::string& text) {
    auto dash = text.rfind('-');
    if (dash == std::string::npos || dash == 0) {
        return std::nullopt;
    }
    std::string_view digits(text.data() + dash + 1, text.size() - dash - 1);
    if (digits.starts_with('+')) {
        digits.remove_prefix(1);
    }
    if (digits.empty() || digits.front() == '-') {
        return std::nullopt;
    }
    std::int64_t version = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), version);
    if (error != std::errc() || end != digits.data() + digits.size()) {
        return std::nullopt;
    }
    return std::make_pair(text.substr(0, dash), version);
}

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

std::vector<CleanupLocation> CacheCleaner::cachesChildLocations(const Claims& claims) const {
    std::vector<CleanupLocation> rows;
    for (const auto& child : CacheRows::listing(catalogue_.cachesDirectory(), false)) {
        if (claims.excludes(child)) {
            continue;
        }
        const std::string name = child.filename().native();
        if (MediaLibraryCaches::isGated(name)) {
            rows.push_back(mediaLibraryCacheLocation(child));
        } else if (beginsWithAny(name, versionedFamilies)) {
            auto family = versionedCacheLocations(child);
            rows.insert(rows.end(), family.begin(), family.end());
        } else {
            rows.push_back(cacheChildLocation(child, {}));
        }
    }
    return rows;
}

CleanupLocation CacheCleaner::cacheChildLocation(const fs::path& child, std::vector<fs::path> removalPaths) const {
    const std::string name = child.filename().native();
    auto location = byPreference();
    location.id = "cache.caches." + PathIdentity::slug(name);
    location.groupID = std::string(CacheGroup::systemCaches);
    location.title = name;
    location.url = child;
    location.evidence = EvidenceLevel::strong;
    location.risk = RiskTier::off;
    location.warning = cacheChildWarning(name);
    location.removalPaths = std::move(removalPaths);
    return location;
}

std::string CacheCleaner::cacheChildWarning(const std::string& name) {
    if (beginsWithAny(name, cloudBacked)) {
        return L("cache.child.cloud.warning");
    }
    if (beginsWithAny(name, refetched)) {
        return L("cache.child.refetched.warning");
    }
    return L("cache.child.unknown.warning");
}

CleanupLocation CacheCleaner::mediaLibraryCacheLocation(const fs::path& child) const {
    const std::string name = child.filename().native();
    auto location = CacheRows::note("cache.caches." + PathIdentity::slug(name), L("cache.child.media.title", name),
                                    L("cache.child.media.reason"), L("cache.child.media.warning"));
    location.groupID = std::string(CacheGroup::systemCaches);
    location.url = child;
    return location;
}

std::vector<CleanupLocation> CacheCleaner::versionedCacheLocations(const fs::path& family) const {
    std::map<std::string, std::pair<std::int64_t, fs::path>> current;
    std::vector<fs::path> plain;
    std::vector<fs::path> superseded;
    for (const auto& entry : CacheRows::listing(family, true)) {
        auto parsed = versioned(entry.filename().native());
        if (!parsed) {
            plain.push_back(entry);
            continue;
        }
        auto [name, version] = *parsed;
        auto found = current.find(name);
        if (found == current.end()) {
            current.emplace(name, std::make_pair(version, entry));
        } else if (found->second.first < version) {
            superseded.push_back(found->second.second);
            found->second = {version, entry};
        } else {
            superseded.push_back(entry);
        }
    }
    if (superseded.empty()) {
        return {cacheChildLocation(family, {})};
    }
    for (const auto& [name, stored] : current) {
        plain.push_back(stored.second);
    }
    auto byName = [](const fs::path& a, const fs::path& b) { return a.filename().native() < b.filename().native(); };
    std::stable_sort(plain.begin(), plain.end(), byName);
    std::stable_sort(superseded.begin(), superseded.end(), byName);

    const std::string familyName = family.filename().native();
    auto old = byPreference();
    old.id = "cache.caches." + PathIdentity::slug(familyName) + ".superseded";
    old.groupID = std::string(CacheGroup::systemCaches);
    old.title = L("cache.child.superseded.title", familyName);
    old.evidence = EvidenceLevel::strong;
    old.risk = RiskTier::off;
    old.warning = L("cache.child.superseded.warning");
    old.removalPaths = std::move(superseded);
    return {cacheChildLocation(family, std::move(plain)), std::move(old)};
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
