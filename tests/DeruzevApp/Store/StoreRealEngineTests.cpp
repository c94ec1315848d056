// The first complete cleanup below the user interface against a private, real
// container engine: the application's composition with the registry's
// container cleaner, the store's flow, the real removal runner and log.
#include "AppComposition.h"
#include "DeruzevApp/Support/ScopedVariable.h"
#include "DeruzevApp/Support/StoreFixture.h"
#include "Modules/Docker/RealEngine.h"
#include "Removal/RemovalLog.h"
#include "Store/Sessions/CleanupSession.h"
#include "Store/Sessions/ScanSession.h"
#include "Store/Sessions/SelectionSession.h"
#include "Support/Localization.h"
#include "Support/PathIdentity.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace deruzev;
using namespace deruzev::test;
using duruzivoza::RiskTier;

namespace {

const CleanerStore::Module* dockerRow(const CleanerStore& store) {
    for (const auto& row : store.scan().modules()) {
        if (row.id == "docker") {
            return &row;
        }
    }
    return nullptr;
}

std::optional<duruzivoza::CleanupItem> rowItem(const CleanerStore& store, const std::string& id) {
    if (const auto* row = dockerRow(store)) {
        for (const auto& found : row->items) {
            if (found.id == id) {
                return found;
            }
        }
    }
    return std::nullopt;
}

} // namespace

TEST(StoreRealEngine, AnUnusedImageIsUnlockedPlannedConfirmedRemovedAndCounted) {
    if (auto reason = duruzivoza::test::RealEngine::whyUnavailable()) {
        GTEST_SKIP() << "no private container engine: " << *reason;
    }
    duruzivoza::test::RealEngine engine;
    const auto image = engine.createImage("deruzev-unused", "1", {{"marker", "unused"}});
    const auto itemID = "docker.image." + duruzivoza::PathIdentity::slug(image);

    duruzivoza::test::TemporaryFolder folder;
    ScopedVariable host("DOCKER_HOST", engine.dockerHost());
    auto log = std::make_shared<duruzivoza::RemovalLog>(folder / "log");
    CompositionParts parts;
    parts.settingsFolder = folder / "settings";
    parts.homeDirectory = folder.folder("home");
    parts.removalLog = log;
    parts.storeParts = quietParts({});
    parts.makers = {{ScanModule::docker, CompositionSteps::moduleMakers().at(ScanModule::docker)}};
    auto objects = composeApplication(std::move(parts));
    auto& store = *objects.store;

    ASSERT_TRUE(scanToEnd(store));
    ASSERT_TRUE(dockerRow(store));
    ASSERT_EQ(dockerRow(store)->state, ModuleState::ready());
    const auto found = rowItem(store, itemID);
    ASSERT_TRUE(found) << itemID;
    EXPECT_EQ(found->risk, RiskTier::locked);
    EXPECT_FALSE(store.selection().selectedItemIDs().contains(itemID));
    EXPECT_FALSE(store.selection().canSelect(*found));
    store.selection().unlock(*found);
    store.selection().toggle(*found);
    ASSERT_TRUE(store.selection().selectedItemIDs().contains(itemID));

    store.cleanup().planCleanup(std::vector<CleanerStore::Module>{*dockerRow(store)});
    const auto* review = std::get_if<CleanupPhase::Review>(&store.cleanup().cleanupPhase().value);
    ASSERT_TRUE(review);
    ASSERT_EQ(review->plan.executable().size(), 1u);
    EXPECT_TRUE(review->plan.requiresTypedConfirmation());

    bool refused = false;
    store.cleanup().confirmCleanup("keep", [&] { refused = true; });
    EXPECT_TRUE(refused);
    ASSERT_TRUE(std::holds_alternative<CleanupPhase::Review>(store.cleanup().cleanupPhase().value));

    bool done = false;
    store.cleanup().confirmCleanup(duruzivoza::L("plan.confirm_word"), [&] { done = true; });
    ASSERT_TRUE(runUntil([&] { return done; }, std::chrono::seconds(60)));
    const auto& result = std::get<CleanupPhase::Finished>(store.cleanup().cleanupPhase().value).result;
    EXPECT_EQ(result.removedCount(), 1);
    EXPECT_EQ(result.failedCount(), 0);

    for (const auto& listed : engine.requestJSON("GET", "/images/json?all=1")) {
        EXPECT_NE(listed.value("Id", ""), image);
    }
    const auto days = log->history(duruzivoza::RemovalLog::allDays);
    ASSERT_EQ(days.size(), 1u);
    EXPECT_EQ(days[0].records.size(), 1u);

    // The docker row is read again without the image; the totals count it.
    ASSERT_TRUE(runUntil(
        [&] {
            return store.scan().remeasuringModuleIDs().empty() && store.scan().queuedModuleIDs().empty() &&
                   dockerRow(store)->state == ModuleState::ready() && !rowItem(store, itemID);
        },
        std::chrono::seconds(60)));
    EXPECT_EQ(store.cleanup().removalTotals().itemCount, 1);
}
