#include "Modules/Cache/CacheCatalogue.h"
#include "Modules/Cache/CacheGroup.h"
#include "Modules/Cache/OtherPlatform/LibraryCacheCatalogue.h"
#include "Modules/Cache/TemporaryThresholds.h"
#include "Support/Localization.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

using namespace duruzivoza;
namespace fs = std::filesystem;

namespace {

std::map<std::string, CleanupLocation> byID(const std::vector<CleanupLocation>& rows) {
    std::map<std::string, CleanupLocation> map;
    for (const auto& row : rows) {
        map.emplace(row.id, row);
    }
    return map;
}

} // namespace

TEST(LibraryCacheCatalogue, TwentySixRowsInBlockOrderWithTheRiskSummary) {
    LibraryCacheCatalogue catalogue("/Users/u", "/");
    auto rows = catalogue.locations();
    ASSERT_EQ(rows.size(), 26u);
    EXPECT_EQ(rows.front().id, "cache.xcode.device-support");
    EXPECT_EQ(rows[7].id, "cache.package.cocoapods");
    EXPECT_EQ(rows[21].id, "cache.system.logs");
    EXPECT_EQ(rows.back().id, "cache.note.user-data-root");

    std::set<std::string> ids;
    std::map<RiskTier, std::set<std::string>> byRisk;
    for (const auto& row : rows) {
        ids.insert(row.id);
        byRisk[row.risk].insert(row.id);
        EXPECT_TRUE(row.url.has_value()) << row.id;
        EXPECT_TRUE(row.preconditions.empty()) << row.id;
        EXPECT_TRUE(row.removalPaths.empty()) << row.id;
        EXPECT_EQ(row.showsWhenMissing, row.id == "cache.note.simulator-images") << row.id;
    }
    EXPECT_EQ(ids.size(), 26u);
    EXPECT_EQ(byRisk[RiskTier::locked], (std::set<std::string>{"cache.xcode.archives", "cache.xcode.device-logs"}));
    EXPECT_EQ(byRisk[RiskTier::off],
              (std::set<std::string>{"cache.xcode.previews", "cache.package.gradle-caches", "cache.package.pnpm-store",
                                     "cache.package.conda-.conda", "cache.package.conda-miniconda3",
                                     "cache.package.conda-miniforge3", "cache.package.conda-mambaforge",
                                     "cache.package.conda-anaconda3", "cache.system.logs"}));
    EXPECT_EQ(byRisk[RiskTier::info].size(), 4u);
    EXPECT_EQ(byRisk[RiskTier::on].size(), 11u);
}

TEST(LibraryCacheCatalogue, MethodsFollowThePreferenceExceptForNotesAndLockedRows) {
    for (const auto& row : LibraryCacheCatalogue("/Users/u", "/").locations()) {
        if (row.risk == RiskTier::info) {
            EXPECT_EQ(row.method.kind(), RemovalMethod::Kind::notRemovable) << row.id;
            EXPECT_EQ(row.reversibility, Reversibility::none) << row.id;
            EXPECT_EQ(row.groupID, CacheGroup::notes) << row.id;
            continue;
        }
        // The planner turns the preference into a method.
        EXPECT_EQ(row.method, RemovalMethod::byPreference()) << row.id;
        const bool unrecoverable = row.id == "cache.xcode.archives" || row.id == "cache.xcode.device-logs";
        EXPECT_EQ(row.reversibility, unrecoverable ? Reversibility::none : Reversibility::trash) << row.id;
    }
}

TEST(LibraryCacheCatalogue, PercentTwentyFoldersAreTheirOwnRows) {
    auto rows = byID(LibraryCacheCatalogue("/Users/u", "/").xcodeLocations());
    const auto& orphan = rows.at("cache.xcode.previews-orphan");
    const auto& previews = rows.at("cache.xcode.previews");
    EXPECT_EQ(*orphan.url, fs::path("/Users/u/Library/Developer/Xcode/UserData/Previews/Simulator%20Devices"));
    EXPECT_EQ(*previews.url, fs::path("/Users/u/Library/Developer/Xcode/UserData/Previews/Simulator Devices"));
    EXPECT_EQ(orphan.evidence, EvidenceLevel::strong);
    EXPECT_EQ(previews.evidence, EvidenceLevel::certain);
    EXPECT_EQ(orphan.risk, RiskTier::on);
    EXPECT_EQ(previews.risk, RiskTier::off);
    EXPECT_FALSE(orphan.warning.has_value());
    EXPECT_EQ(previews.warning, L("cache.previews.warning"));
    EXPECT_EQ(*rows.at("cache.xcode.ib-support-orphan").url,
              fs::path("/Users/u/Library/Developer/Xcode/UserData/IB%20Support"));
}

TEST(LibraryCacheCatalogue, CondaRows) {
    auto rows = byID(LibraryCacheCatalogue("/Users/u", "/").packageManagerLocations());
    ASSERT_EQ(rows.size(), 14u);
    const auto& conda = rows.at("cache.package.conda-.conda");
    EXPECT_EQ(*conda.url, fs::path("/Users/u/.conda/pkgs"));
    EXPECT_EQ(conda.title, L("cache.conda.title", ".conda"));
    EXPECT_EQ(conda.warning, L("cache.fetched_again.warning"));
    EXPECT_EQ(*rows.at("cache.package.conda-anaconda3").url, fs::path("/Users/u/anaconda3/pkgs"));
    EXPECT_EQ(rows.at("cache.package.npm-cacache").groupID, CacheGroup::packageManagers);
}

TEST(LibraryCacheCatalogue, AnotherSystemRootMovesOnlyTheSimulatorNotes) {
    auto plain = LibraryCacheCatalogue("/Users/u", "/").locations();
    auto moved = LibraryCacheCatalogue("/Users/u", "/Volumes/Other").locations();
    ASSERT_EQ(plain.size(), moved.size());
    std::set<std::string> changed;
    for (std::size_t i = 0; i < plain.size(); ++i) {
        if (*plain[i].url != *moved[i].url) {
            changed.insert(plain[i].id);
            EXPECT_TRUE(moved[i].url->native().starts_with("/Volumes/Other/Library/Developer/CoreSimulator/"));
        }
    }
    EXPECT_EQ(changed, (std::set<std::string>{"cache.note.simulator-images", "cache.note.dyld"}));
}

TEST(TemporaryThresholds, Clamping) {
    struct Case {
        double stale, active, expectedStale, expectedActive;
    };
    const Case cases[] = {
        {604800, 3600, 604800, 3600}, {100, 500, 500, 500}, {100, -5, 100, 0}, {-10, -5, 0, 0}, {0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        TemporaryThresholds thresholds(c.stale, c.active);
        EXPECT_EQ(thresholds.staleAge, c.expectedStale) << c.stale << " " << c.active;
        EXPECT_EQ(thresholds.activeAge, c.expectedActive) << c.stale << " " << c.active;
    }
    EXPECT_EQ(TemporaryThresholds::default_(), TemporaryThresholds(604800, 3600));
    EXPECT_EQ(TemporaryThresholds::fromDaysAndHours(3, 2), TemporaryThresholds(3 * 86400, 7200));
}
