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

std::vector<CleanupLocation> CacheCatalogue::locations() const { return packageManagerLocations(); }

std::vector<CleanupLocation> CacheCatalogue::packageManagerLocations() const {
    const std::vector<Place> rebuilt{
        {"npm-cacache", L("cache.npm.title"), ".npm/_cacache"},
        {"npm-npx", L("cache.npx.title"), ".npm/_npx"},
        {"bun", L("cache.bun.title"), ".bun/install/cache"},
        {"gradle-wrapper", L("cache.gradle.title"), ".gradle/wrapper"},
        {"cargo-registry-cache", L("cache.cargo.title"), ".cargo/registry/cache"},
        {"cargo-registry-src", L("cache.cargo_src.title"), ".cargo/registry/src"},
    };
    std::vector<Place> fetchedAgain{
        {"gradle-caches", L("cache.gradle_caches.title"), ".gradle/caches"},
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

} // namespace duruzivoza
