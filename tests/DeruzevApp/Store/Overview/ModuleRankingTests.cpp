#include "DeruzevApp/Support/StoreFixture.h"
#include "Model/CleanupGroups.h"
#include "Store/Overview/ModuleRanking.h"
#include "Store/Sessions/ScanSession.h"
#include "Store/Sessions/StoreFigures.h"
#include "Support/ByteCountText.h"
#include "Support/Localization.h"

#include <gtest/gtest.h>

using namespace deruzev;
using namespace deruzev::test;
using duruzivoza::CleanupItem;
using duruzivoza::L;
using duruzivoza::RiskTier;

namespace {

CleanerStore::Module rankingRowOf(std::string id, std::vector<CleanupItem> items,
                                  ModuleState state = ModuleState::ready()) {
    CleanerStore::Module row;
    row.id = id;
    row.title = "Title of " + id;
    row.state = std::move(state);
    row.items = std::move(items);
    return row;
}

CleanupItem rankingGrouped(std::string id, std::string group, std::int64_t bytes, bool partial = false) {
    auto made = item(std::move(id), RiskTier::on, bytes);
    made.groupID = std::move(group);
    made.isPartialMeasurement = partial;
    return made;
}

std::string rankingBytes(std::int64_t count) { return duruzivoza::ByteCountText::file(count); }
std::string title(const char* group) { return duruzivoza::CleanupGroups::title(std::string_view(group)); }

struct RankingStore {
    CleanerStore store{quietParts({})};
    explicit RankingStore(std::vector<CleanerStore::Module> rows) {
        store.scan().setModulesForTesting(std::move(rows));
    }
};

} // namespace

TEST(ModuleRanking, LargestFirstTiesInTabOrderAtMostFour) {
    // Store order differs from the cleanup tab's order; memory is no cleanup module.
    RankingStore fixture({rankingRowOf("docker", {item("d", RiskTier::on, 50)}),
                          rankingRowOf("memory", {item("m", RiskTier::on, 999)}),
                          rankingRowOf("cache", {item("c", RiskTier::on, 50)}), rankingRowOf("user-junk", {}),
                          rankingRowOf("ai-residue", {item("a", RiskTier::on, 70)}),
                          rankingRowOf("browser-privacy", {item("b", RiskTier::on, 10)})});
    const auto ranked = ModuleRanking::ranked(fixture.store);
    EXPECT_EQ(ModuleRanking::ids(ranked),
              (std::vector<std::string>{"ai-residue", "cache", "docker", "browser-privacy"}));
    EXPECT_EQ(ranked.front().bytes, 70);
    EXPECT_EQ(ModuleRanking::largest(ranked), 70);
}

TEST(ModuleRanking, TwoModulesAndAllAtZero) {
    RankingStore two({rankingRowOf("docker", {item("d", RiskTier::on, 5)}), rankingRowOf("cache", {})});
    EXPECT_EQ(ModuleRanking::ids(ModuleRanking::ranked(two.store)), (std::vector<std::string>{"docker", "cache"}));

    RankingStore zeros({rankingRowOf("browser-privacy", {}), rankingRowOf("docker", {}),
                        rankingRowOf("project-artifacts", {}), rankingRowOf("ai-residue", {}),
                        rankingRowOf("user-junk", {}), rankingRowOf("cache", {})});
    const auto ranked = ModuleRanking::ranked(zeros.store);
    EXPECT_EQ(ModuleRanking::ids(ranked),
              (std::vector<std::string>{"cache", "user-junk", "ai-residue", "project-artifacts"}));
    EXPECT_EQ(ModuleRanking::largest(ranked), 1) << "never a division by zero";
    EXPECT_EQ(ModuleRanking::largest({}), 1);
}

TEST(ModuleRanking, AScanningModuleKeepsTheRankOfItsCurrentEstimate) {
    RankingStore fixture({rankingRowOf("cache", {item("c", RiskTier::on, 5)}),
                          rankingRowOf("docker", {item("d", RiskTier::on, 9)}, ModuleState::scanning())});
    EXPECT_EQ(ModuleRanking::ids(ModuleRanking::ranked(fixture.store)), (std::vector<std::string>{"docker", "cache"}));
}

TEST(ModuleRanking, TheGroupsTextNamesTheTwoLargestGroups) {
    const auto three = rankingRowOf("cache", {rankingGrouped("a", "cache.group.temporary", 10),
                                              rankingGrouped("b", "cache.group.xcode", 300),
                                              rankingGrouped("c", "cache.group.simulator", 200, true),
                                              rankingGrouped("d", "cache.group.simulator", 1)});
    RankingStore fixture({three, rankingRowOf("docker", {rankingGrouped("e", "cache.group.simulator", 0)}),
                          rankingRowOf("user-junk", {})});
    EXPECT_EQ(ModuleRanking::topGroups(fixture.store, three), title("cache.group.xcode") + " " + rankingBytes(300) +
                                                                  " \u00B7 " + title("cache.group.simulator") + " " +
                                                                  L("ui.at_least", rankingBytes(201)));
    EXPECT_EQ(ModuleRanking::topGroups(fixture.store, fixture.store.scan().modules()[1]), "")
        << "groups at 0 are left out";
    EXPECT_EQ(ModuleRanking::topGroups(fixture.store, fixture.store.scan().modules()[2]), "");
    // Equal groups keep the store's group order.
    const auto tie = rankingRowOf(
        "cache", {rankingGrouped("x", "cache.group.simulator", 5), rankingGrouped("y", "cache.group.xcode", 5)});
    const auto groups = fixture.store.figures().groups(tie);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(ModuleRanking::topGroups(fixture.store, tie),
              groups[0].title + " " + rankingBytes(5) + " \u00B7 " + groups[1].title + " " + rankingBytes(5));
}
