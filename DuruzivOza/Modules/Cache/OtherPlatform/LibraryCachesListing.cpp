#include "Modules/Cache/OtherPlatform/LibraryCachesListing.h"

#include "Modules/Cache/CacheChildRows.h"
#include "Modules/Cache/CacheGroup.h"
#include "Modules/Cache/CacheRows.h"
#include "Modules/Cache/OtherPlatform/MediaLibraryCaches.h"
#include "Support/Localization.h"
#include "Support/PathIdentity.h"

#include <array>
#include <string_view>

namespace duruzivoza {

namespace fs = std::filesystem;

namespace {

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

} // namespace

std::vector<CleanupLocation> LibraryCachesListing::rows(const CacheCleanerSeams::Excluded& excluded) const {
    std::vector<CleanupLocation> rows;
    for (const auto& child : CacheRows::listing(folder_, false)) {
        if (excluded(child)) {
            continue;
        }
        const std::string name = child.filename().native();
        if (MediaLibraryCaches::isGated(name)) {
            rows.push_back(mediaLibraryLocation(child));
        } else if (CacheChildRows::isVersionedFamily(name)) {
            auto family = versionedLocations(child);
            rows.insert(rows.end(), family.begin(), family.end());
        } else {
            rows.push_back(childLocation(child, {}));
        }
    }
    return rows;
}

CleanupLocation LibraryCachesListing::childLocation(const fs::path& child, std::vector<fs::path> removalPaths) {
    return CacheChildRows::child(child, std::move(removalPaths), childWarning);
}

std::string LibraryCachesListing::childWarning(const std::string& name) {
    if (beginsWithAny(name, cloudBacked)) {
        return L("cache.child.cloud.warning");
    }
    if (beginsWithAny(name, refetched)) {
        return L("cache.child.refetched.warning");
    }
    return L("cache.child.unknown.warning");
}

CleanupLocation LibraryCachesListing::mediaLibraryLocation(const fs::path& child) {
    const std::string name = child.filename().native();
    auto location = CacheRows::note("cache.caches." + PathIdentity::slug(name), L("cache.child.media.title", name),
                                    L("cache.child.media.reason"), L("cache.child.media.warning"));
    location.groupID = std::string(CacheGroup::systemCaches);
    location.url = child;
    return location;
}

std::vector<CleanupLocation> LibraryCachesListing::versionedLocations(const fs::path& family) {
    return CacheChildRows::versionedFamily(family, childWarning);
}

} // namespace duruzivoza
