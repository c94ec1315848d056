#include "Model/CleanupItem.h"
#include "Model/CleanupLocation.h"

#include <gtest/gtest.h>

using namespace duruzivoza;
using Paths = std::vector<std::filesystem::path>;

TEST(CleanupItem, EffectiveRemovalPaths) {
    struct Case {
        const char* name;
        std::optional<std::filesystem::path> path;
        Paths removalPaths;
        Paths expected;
    };
    const Case cases[] = {
        {"nothing", std::nullopt, {}, {}},
        {"removal paths win over path", "/c", {"/a", "/b"}, {"/a", "/b"}},
        {"path alone", "/c", {}, {"/c"}},
        {"removal paths kept as they are", std::nullopt, {"/b", "/a", "/b"}, {"/b", "/a", "/b"}},
    };
    for (const auto& testCase : cases) {
        CleanupItem item;
        item.id = "row";
        item.path = testCase.path;
        item.removalPaths = testCase.removalPaths;
        EXPECT_EQ(item.effectiveRemovalPaths(), testCase.expected) << testCase.name;
    }
}

TEST(CleanupItem, UnmetPreconditionsKeepTheirOrder) {
    Precondition p1{"first", true, PreconditionCheck::statedAtScanTime()};
    Precondition p2{"second", false, PreconditionCheck::untouchedFor(3600)};
    Precondition p3{"third", false, PreconditionCheck::applicationNotRunning("/Applications/Example.app")};
    CleanupItem item;
    item.id = "row";
    item.preconditions = {p1, p2, p3};
    EXPECT_EQ(item.unmetPreconditions(), (std::vector<Precondition>{p2, p3}));

    CleanupItem allMet;
    allMet.id = "row";
    allMet.preconditions = {p1, p1};
    EXPECT_TRUE(allMet.unmetPreconditions().empty());
}

TEST(CleanupItem, CopiesReplaceOnlyTheirField) {
    CleanupItem item;
    item.id = "row";
    item.title = "Caches";
    item.path = "/home/user/.cache";
    item.logicalBytes = 10;
    item.reclaimableBytes = 8192;
    item.risk = RiskTier::on;
    item.method = RemovalMethod::trash();
    item.warning = "careful";
    item.isPartialMeasurement = true;
    item.volumeURL = "/";

    auto owned = item.withOwner("/Applications/Example.app");
    EXPECT_EQ(owned.owner, std::filesystem::path("/Applications/Example.app"));
    EXPECT_EQ(owned.reclaimableBytes, 8192);
    EXPECT_EQ(owned.method, RemovalMethod::trash());
    EXPECT_EQ(owned.displayedWarning(), "careful");

    auto unsized = owned.withReclaimableBytes(std::nullopt);
    EXPECT_EQ(unsized.reclaimableBytes, std::nullopt);
    EXPECT_EQ(unsized.displayedEstimateBytes(), std::nullopt);
    EXPECT_EQ(unsized.owner, owned.owner);
    EXPECT_EQ(unsized.logicalBytes, 10);
    EXPECT_TRUE(unsized.isPartialMeasurement);
    EXPECT_EQ(unsized.volumeURL, std::filesystem::path("/"));
    EXPECT_EQ(item.owner, std::nullopt);
}

TEST(CleanupItem, UnstatedFieldsAreTheSafeOnes) {
    CleanupItem item;
    item.id = "row";
    EXPECT_FALSE(isSelectable(item.risk));
    EXPECT_EQ(item.method.kind(), RemovalMethod::Kind::notRemovable);
    EXPECT_EQ(item.reclaimableBytes, std::nullopt);
    EXPECT_EQ(item.reversibility, Reversibility::none);
}

TEST(LocationSizing, Equality) {
    EXPECT_NE(LocationSizing::reported(100, 0), LocationSizing::reported(100, std::nullopt));
    EXPECT_EQ(LocationSizing::reported(std::nullopt, std::nullopt),
              LocationSizing::reported(std::nullopt, std::nullopt));
    EXPECT_EQ(LocationSizing::reported(std::nullopt, 4096), LocationSizing::reported(std::nullopt, 4096));
    EXPECT_NE(LocationSizing::measured(), LocationSizing::notSized());
    EXPECT_EQ(LocationSizing::measured(), LocationSizing::measured());
}

TEST(Precondition, EqualityComparesEveryField) {
    const auto date = std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000));
    Precondition base{"Untouched for an hour", true, PreconditionCheck::untouchedFor(3600)};
    EXPECT_NE(base, (Precondition{"Untouched for a day", true, PreconditionCheck::untouchedFor(3600)}));
    EXPECT_NE(base, (Precondition{"Untouched for an hour", false, PreconditionCheck::untouchedFor(3600)}));
    EXPECT_NE(base, (Precondition{"Untouched for an hour", true, PreconditionCheck::untouchedFor(3601)}));
    EXPECT_NE(PreconditionCheck::fileUnchanged("/a", date), PreconditionCheck::fileUnchanged("/a", std::nullopt));
    EXPECT_EQ(PreconditionCheck::fileUnchanged("/a", std::nullopt),
              PreconditionCheck::fileUnchanged("/a", std::nullopt));
    EXPECT_NE(PreconditionCheck::contentUnchanged("/a", date, 0),
              PreconditionCheck::contentUnchanged("/a", date, std::nullopt));
    EXPECT_NE(PreconditionCheck::fileUnchanged("/a", date),
              PreconditionCheck::contentUnchanged("/a", date, std::nullopt));
}
