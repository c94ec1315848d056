#include "Modules/Cache/CacheCatalogue.h"

#include "Modules/Cache/CacheGroup.h"
#include "Modules/Cache/CacheRows.h"
#include "Support/Localization.h"

#include <string>

namespace duruzivoza {

namespace fs = std::filesystem;

namespace {

struct Place {
    std::string id;
    std::string title;
    std::string path;
};

} // namespace

CacheCatalogue::CacheCatalogue(fs::path homeDirectory, fs::path systemRoot)
    : home_(std::move(homeDirectory)), systemRoot_(std::move(systemRoot)) {}

fs::path CacheCatalogue::cachesDirectory() const { return home_ / "Library/Caches"; }

std::vector<CleanupLocation> CacheCatalogue::locations() const {
    std::vector<CleanupLocation> rows;
    for (auto block : {xcodeLocations(), packageManagerLocations(), systemLocations(), explanatoryLocations()}) {
        rows.insert(rows.end(), block.begin(), block.end());
    }
    return rows;
}

std::vector<CleanupLocation> CacheCatalogue::xcodeLocations() const {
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

std::vector<CleanupLocation> CacheCatalogue::packageManagerLocations() const {
    const std::vector<Place> rebuilt{
        {"cocoapods", L("cache.cocoapods.title"), "Library/Caches/CocoaPods/Pods"},
        {"npm-cacache", L("cache.npm.title"), ".npm/_cacache"},
        {"npm-npx", L("cache.npx.title"), ".npm/_npx"},
        {"bun", L("cache.bun.title"), ".bun/install/cache"},
        {"gradle-wrapper", L("cache.gradle.title"), ".gradle/wrapper"},
        {"cargo-registry-cache", L("cache.cargo.title"), ".cargo/registry/cache"},
        {"cargo-registry-src", L("cache.cargo_src.title"), ".cargo/registry/src"},
    };
    std::vector<Place> fetchedAgain{
        {"gradle-caches", L("cache.gradle_caches.title"), ".gradle/caches"},
        {"pnpm-store", L("cache.pnpm.title"), "Library/pnpm/store"},
    };
    for (const char* root : {".conda", "miniconda3", "miniforge3", "mambaforge", "anaconda3"}) {
        fetchedAgain.push_back(
            {std::string("conda-") + root, L("cache.conda.title", root), std::string(root) + "/pkgs"});
    }

    std::vector<CleanupLocation> rows;
    auto add = [&](const Place& place, RiskTier risk, std::optional<std::string> warning) {
        auto location = CacheRows::byPreference();
        location.id = "cache.package." + place.id;
        location.groupID = std::string(CacheGroup::packageManagers);
        location.title = place.title;
        location.url = home_ / place.path;
        location.evidence = EvidenceLevel::certain;
        location.risk = risk;
        location.warning = std::move(warning);
        rows.push_back(std::move(location));
    };
    for (const auto& place : rebuilt) {
        add(place, RiskTier::on, std::nullopt);
    }
    for (const auto& place : fetchedAgain) {
        add(place, RiskTier::off, L("cache.fetched_again.warning"));
    }
    return rows;
}

std::vector<CleanupLocation> CacheCatalogue::systemLocations() const {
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

std::vector<CleanupLocation> CacheCatalogue::explanatoryLocations() const {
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
