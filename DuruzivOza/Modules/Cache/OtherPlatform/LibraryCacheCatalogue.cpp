#include "Modules/Cache/OtherPlatform/LibraryCacheCatalogue.h"

#include "Modules/Cache/CacheCatalogue.h"
#include "Modules/Cache/CacheGroup.h"
#include "Modules/Cache/CacheRows.h"
#include "Modules/Cache/OtherPlatform/LibraryCachesListing.h"
#include "Support/Localization.h"

#include <algorithm>
#include <string>

namespace duruzivoza {

namespace fs = std::filesystem;

LibraryCacheCatalogue::LibraryCacheCatalogue(fs::path homeDirectory, fs::path systemRoot)
    : home_(std::move(homeDirectory)), systemRoot_(std::move(systemRoot)) {}

fs::path LibraryCacheCatalogue::cachesDirectory() const { return home_ / "Library/Caches"; }

std::vector<CleanupLocation> LibraryCacheCatalogue::locations() const {
    std::vector<CleanupLocation> rows;
    for (auto block : {xcodeLocations(), packageManagerLocations(), systemLocations(), explanatoryLocations()}) {
        rows.insert(rows.end(), block.begin(), block.end());
    }
    return rows;
}

std::vector<CleanupLocation> LibraryCacheCatalogue::xcodeLocations() const {
    const fs::path base = home_ / "Library/Developer/Xcode";
    auto row = [&](std::string id, std::string title, const fs::path& path, EvidenceLevel evidence, RiskTier risk,
                   std::optional<std::string> warning) {
        auto location = CacheRows::byPreference();
        location.id = std::move(id);
        location.groupID = std::string(CacheGroup::xcode);
        location.title = std::move(title);
        location.url = base / path;
        location.evidence = evidence;
        location.risk = risk;
        location.warning = std::move(warning);
        return location;
    };
    std::vector<CleanupLocation> rows{
        row("cache.xcode.device-support", L("cache.device_support.title"), "iOS DeviceSupport", EvidenceLevel::certain,
            RiskTier::on, std::nullopt),
        row("cache.xcode.products", L("cache.products.title"), "Products", EvidenceLevel::certain, RiskTier::on,
            std::nullopt),
        row("cache.xcode.previews-orphan", L("cache.previews_orphan.title"),
            fs::path("UserData") / "Previews/Simulator%20Devices", EvidenceLevel::strong, RiskTier::on, std::nullopt),
        row("cache.xcode.ib-support-orphan", L("cache.ib_orphan.title"), fs::path("UserData") / "IB%20Support",
            EvidenceLevel::strong, RiskTier::on, std::nullopt),
        row("cache.xcode.previews", L("cache.previews.title"), fs::path("UserData") / "Previews/Simulator Devices",
            EvidenceLevel::certain, RiskTier::off, L("cache.previews.warning")),
        row("cache.xcode.archives", L("cache.archives.title"), "Archives", EvidenceLevel::certain, RiskTier::locked,
            L("cache.archives.warning")),
        row("cache.xcode.device-logs", L("cache.device_logs.title"), "DeviceLogs", EvidenceLevel::certain,
            RiskTier::locked, L("cache.device_logs.warning")),
    };
    // Archives and device logs cannot be rebuilt: whatever the method, no way back is promised.
    rows[5].reversibility = Reversibility::none;
    rows[6].reversibility = Reversibility::none;
    return rows;
}

std::vector<CleanupLocation> LibraryCacheCatalogue::packageManagerLocations() const {
    auto add = [&](std::string id, std::string title, const char* path, RiskTier risk,
                   std::optional<std::string> warning) {
        auto location = CacheRows::byPreference();
        location.id = "cache.package." + id;
        location.groupID = std::string(CacheGroup::packageManagers);
        location.title = std::move(title);
        location.url = home_ / path;
        location.evidence = EvidenceLevel::certain;
        location.risk = risk;
        location.warning = std::move(warning);
        return location;
    };
    auto rows = CacheCatalogue(home_, systemRoot_, std::map<std::string, std::string>{}).packageManagerLocations();
    // The library's package caches: CocoaPods first among those rebuilt, and
    // the pnpm store in the library.
    rows.insert(rows.begin(), add("cocoapods", L("cache.cocoapods.title"), "Library/Caches/CocoaPods/Pods",
                                  RiskTier::on, std::nullopt));
    for (auto& row : rows) {
        if (row.id == "cache.package.pnpm-store") {
            row.url = home_ / "Library/pnpm/store";
        }
    }
    return rows;
}

std::vector<CleanupLocation> LibraryCacheCatalogue::systemLocations() const {
    auto location = CacheRows::byPreference();
    location.id = "cache.system.logs";
    location.groupID = std::string(CacheGroup::systemCaches);
    location.title = L("cache.logs.title");
    location.url = home_ / "Library/Logs";
    location.evidence = EvidenceLevel::certain;
    location.risk = RiskTier::off;
    location.warning = L("cache.logs.warning");
    return {location};
}

std::vector<CleanupLocation> LibraryCacheCatalogue::explanatoryLocations() const {
    auto note = [&](std::string id, std::string title, fs::path url, LocationSizing sizing, std::string reason,
                    std::string warning, bool showsWhenMissing) {
        auto location = CacheRows::note(std::move(id), std::move(title), std::move(reason), std::move(warning));
        location.url = std::move(url);
        location.sizing = sizing;
        location.showsWhenMissing = showsWhenMissing;
        return location;
    };
    return {
        note("cache.note.simulator-images", L("cache.note.images.title"),
             systemRoot_ / "Library/Developer/CoreSimulator/Volumes", LocationSizing::notSized(),
             L("cache.note.images.reason"), L("cache.note.images.warning"), true),
        note("cache.note.dyld", L("cache.note.dyld.title"), systemRoot_ / "Library/Developer/CoreSimulator/Caches/dyld",
             LocationSizing::measured(), L("cache.note.dyld.reason"), L("cache.note.dyld.warning"), false),
        note("cache.note.swiftpm-security", L("cache.note.swiftpm.title"), home_ / "Library/org.swift.swiftpm",
             LocationSizing::notSized(), L("cache.note.swiftpm.reason"), L("cache.note.swiftpm.warning"), false),
        note("cache.note.user-data-root", L("cache.note.userdata.title"), home_ / "Library/Developer/Xcode/UserData",
             LocationSizing::notSized(), L("cache.note.userdata.reason"), L("cache.note.userdata.warning"), false),
    };
}

} // namespace duruzivoza
