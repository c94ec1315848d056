#include "Modules/Cache/CacheCatalogue.h"

#include "Modules/Cache/CacheGroup.h"
#include "Modules/Cache/CacheRows.h"
#include "Platform/OutsideFolder.h"
#include "Platform/ProcessEnvironment.h"
#include "Services/LinuxApplications/XdgLocations.h"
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

CacheCatalogue::CacheCatalogue(fs::path homeDirectory, fs::path systemRoot,
                               std::optional<std::map<std::string, std::string>> environment)
    : home_(std::move(homeDirectory)), systemRoot_(std::move(systemRoot)), environment_(std::move(environment)) {}

fs::path CacheCatalogue::pnpmStore() const {
    const XdgLocations xdg(home_, systemRoot_, environment_ ? *environment_ : ProcessEnvironment::current());
    const auto& environment = xdg.environment();
    if (auto named = environment.find("PNPM_HOME"); named != environment.end()) {
        // Checked as written and where this user's system has it.
        const OutsideFolder check(home_, systemRoot_);
        if (check.accepted("PNPM_HOME", named->second, OutsideFolder::Kind::usersOwn)) {
            if (auto folder =
                    check.accepted("PNPM_HOME", xdg.rootedText(named->second), OutsideFolder::Kind::usersOwn)) {
                return *folder / "store";
            }
        }
    }
    return xdg.dataHome() / "pnpm/store";
}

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
        {"pnpm-store", L("cache.pnpm.title"), pnpmStore().native()},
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
        // A whole path (pnpm's store) stands as it is.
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
