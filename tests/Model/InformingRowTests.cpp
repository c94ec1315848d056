#include "Model/InformingRow.h"

#include <gtest/gtest.h>

using namespace duruzivoza;

// Every module's notes and "found, but it stays" rows come from this record:
// whatever a module asks of it, the row it gets is certain, of the info tier,
// unsized and removes nothing, with the module's texts where they belong.
TEST(InformingRow, ItemsAndLocationsInformOnly) {
    struct Case {
        const char* name;
        InformingRow row;
    };
    const Case cases[] = {
        {"a note with a warning", {"cache.note.ai", "cache.notes", "Kept", "Other tools use it", "Read this"}},
        {"no warning stays absent", {"memory.swap", "memory.status", "Swap", "Only the system frees it"}},
        {"an empty warning is still a warning", {"id", "group", "Title", "Reason", ""}},
        {"the module's dimension and reversibility",
         {.id = "permission.none",
          .groupID = "permission.notes",
          .title = "None",
          .reason = "Not here",
          .dimension = ResourceDimension::security,
          .reversibility = Reversibility::full}},
        {"a memory row", {"server.unreadable", "servers", "Unread", "Why", std::nullopt, ResourceDimension::memory}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const auto& made = testCase.row;

        const CleanupItem item = made.item();
        EXPECT_EQ(item.id, made.id);
        EXPECT_EQ(item.groupID, made.groupID);
        EXPECT_EQ(item.title, made.title);
        EXPECT_EQ(item.warning, made.warning);
        EXPECT_EQ(item.dimension, made.dimension);
        EXPECT_EQ(item.reversibility, made.reversibility);
        EXPECT_EQ(item.evidence, EvidenceLevel::certain);
        EXPECT_EQ(item.risk, RiskTier::info);
        EXPECT_EQ(item.method.kind(), RemovalMethod::Kind::notRemovable);
        EXPECT_EQ(item.method.notRemovableReason(), made.reason);
        EXPECT_EQ(item.logicalBytes, 0);
        EXPECT_FALSE(item.reclaimableBytes.has_value());
        EXPECT_FALSE(item.path.has_value());
        EXPECT_TRUE(item.effectiveRemovalPaths().empty());

        const CleanupLocation location = made.location();
        EXPECT_EQ(location.id, made.id);
        EXPECT_EQ(location.groupID, made.groupID);
        EXPECT_EQ(location.title, made.title);
        EXPECT_EQ(location.warning, made.warning);
        EXPECT_EQ(location.reversibility, made.reversibility);
        EXPECT_EQ(location.evidence, EvidenceLevel::certain);
        EXPECT_EQ(location.risk, RiskTier::info);
        EXPECT_EQ(location.method.notRemovableReason(), made.reason);
        // Never walked: a note has no size, even where a place is given later.
        EXPECT_EQ(location.sizing.kind(), LocationSizing::Kind::notSized);
        EXPECT_FALSE(location.url.has_value());
        EXPECT_FALSE(location.showsWhenMissing);
    }
}
