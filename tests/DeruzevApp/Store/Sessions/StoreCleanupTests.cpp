#include "DeruzevApp/Support/StoreFixture.h"
#include "Removal/RemovalLog.h"
#include "Store/Sessions/CleanerStore.h"
#include "Store/Sessions/CleanupSession.h"
#include "Store/Sessions/ScanSession.h"
#include "Store/Sessions/SelectionSession.h"
#include "Store/Sessions/StoreFigures.h"
#include "Store/Sessions/VolumeSession.h"
#include "Support/Localization.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <thread>

using namespace deruzev;
using namespace deruzev::test;
using duruzivoza::CleanupItem;
using duruzivoza::PlannedAction;
using duruzivoza::RemovalMethod;
using duruzivoza::RemovalPreference;
using duruzivoza::RemovalProgress;
using duruzivoza::RemovalRunResult;
using duruzivoza::ResourceDimension;
using duruzivoza::RiskTier;
using duruzivoza::ScanResult;

namespace {

// A runner that reports the given progress, waits at its gate when it has
// one, and answers the given result.
struct FakeRunner final : duruzivoza::RemovalRunning {
    std::vector<RemovalProgress> progress;
    RemovalRunResult result;
    std::shared_ptr<Gate> gate;
    mutable std::atomic<int> runs{0};
    mutable std::atomic<bool> returned{false};
    mutable std::mutex mutex;
    mutable std::vector<duruzivoza::RemovalPlan> plans;
    // Called after each step's report, on the run's worker.
    std::function<void(const RemovalProgress&)> afterReport;

    RemovalRunResult run(const duruzivoza::RemovalPlan& plan, const ProgressHandler& reporting) const override {
        ++runs;
        {
            std::lock_guard lock(mutex);
            plans.push_back(plan);
        }
        for (const auto& value : progress) {
            reporting(value);
            if (afterReport) {
                afterReport(value);
            }
        }
        if (gate) {
            gate->pass({});
        }
        returned = true;
        return result;
    }
};

CleanerStore::Module cleanupReadyRow(std::string id, std::vector<CleanupItem> items, bool joins = true) {
    CleanerStore::Module row;
    row.id = std::move(id);
    row.title = "Title of " + row.id;
    row.state = ModuleState::ready();
    row.joinsDimensionCleanup = joins;
    row.items = std::move(items);
    return row;
}

const duruzivoza::RemovalPlan* planUnderReview(const CleanerStore& store) {
    const auto* review = std::get_if<CleanupPhase::Review>(&store.cleanup().cleanupPhase().value);
    return review ? &review->plan : nullptr;
}

std::vector<std::pair<std::string, PlannedAction>> actions(const duruzivoza::RemovalPlan& plan) {
    std::vector<std::pair<std::string, PlannedAction>> out;
    for (const auto& entry : plan.entries) {
        out.emplace_back(entry.itemID, entry.action);
    }
    return out;
}

RemovalRunResult removed(std::vector<std::pair<std::string, std::filesystem::path>> items) {
    RemovalRunResult result;
    for (auto& [id, path] : items) {
        duruzivoza::RemovalItemResult one;
        one.itemID = id;
        duruzivoza::RemovalRecord record;
        one.attempts.push_back(duruzivoza::RemovalAttempt::forPath(path, duruzivoza::RemovalOutcome::removed(record)));
        result.items.push_back(std::move(one));
    }
    return result;
}

CleanupItem at(std::string id, std::filesystem::path path) {
    auto made = item(std::move(id), RiskTier::on, 1);
    made.path = std::move(path);
    return made;
}

struct Flow {
    std::shared_ptr<FakeRunner> runner = std::make_shared<FakeRunner>();
    RemovalPreference preference = RemovalPreference::trash;
    CleanerStore::CleanerList cleaners;
    std::unique_ptr<CleanerStore> store;

    explicit Flow(std::shared_ptr<duruzivoza::RemovalLog> log = nullptr) {
        auto parts = quietParts([this] { return cleaners; });
        parts.runner = runner;
        parts.removalLog = std::move(log);
        parts.removalPreference = [this] { return preference; };
        store = std::make_unique<CleanerStore>(std::move(parts));
    }
};

} // namespace

TEST(StoreCleanup, TheScopeTakesReadyRowsOrTheDimensionsRowsOnTheDisplayedVolume) {
    Flow flow;
    auto& store = *flow.store;
    auto scanning = cleanupReadyRow("cache", {item("a", RiskTier::on, 1)});
    scanning.state = ModuleState::scanning();
    auto stopped = scanning;
    stopped.state = ModuleState::stopped();
    store.cleanup().planCleanup(std::vector<CleanerStore::Module>{scanning, stopped});
    EXPECT_TRUE(store.cleanup().cleanupPhase().isIdle());

    auto external = item("external", RiskTier::on, 1);
    external.volumeURL = std::filesystem::path("/mnt/x");
    store.scan().setModulesForTesting({cleanupReadyRow("cache", {item("a", RiskTier::on, 1), external}),
                                       cleanupReadyRow("uninstaller", {item("leftover", RiskTier::on, 1)}, false)});
    store.volume().setVolumesForTesting(std::filesystem::path("/"), {"/", "/mnt/x"});
    store.cleanup().planCleanup(store.scan().modules());
    ASSERT_TRUE(planUnderReview(store));
    EXPECT_TRUE(planUnderReview(store)->entries.empty());
    EXPECT_EQ(store.cleanup().plannedItems().size(), 3u);

    store.scan().setIsScanningForTesting(true);
    store.cleanup().closeCleanup();
    store.cleanup().planCleanup(ResourceDimension::disk);
    EXPECT_TRUE(store.cleanup().cleanupPhase().isIdle());
    store.scan().setIsScanningForTesting(false);
    store.scan().setBookkeepingForTesting({"cache"}, {}, {});
    store.selection().setSelectedItemIDsForTesting({"a", "external", "leftover"});
    store.cleanup().planCleanup(ResourceDimension::disk);
    ASSERT_TRUE(planUnderReview(store));
    EXPECT_EQ(store.cleanup().plannedItems().size(), 1u);
    EXPECT_EQ(actions(*planUnderReview(store)), (decltype(actions({})){{"a", PlannedAction::trash()}}));
}

TEST(StoreCleanup, ThePlansMethodIsTheUsersAndLeavesFixedAndLockedRowsAlone) {
    Flow flow;
    auto& store = *flow.store;
    const auto fixedPermanent = item("fixed-permanent", RiskTier::on, 1, RemovalMethod::permanent());
    const auto fixedTrash = item("fixed-trash", RiskTier::on, 1, RemovalMethod::trash());
    auto locked = item("locked", RiskTier::locked, 1);
    const auto plain = item("plain", RiskTier::on, 1);
    const auto unselectedPermanent = item("bin", RiskTier::on, 1, RemovalMethod::permanent());
    store.scan().setModulesForTesting(
        {cleanupReadyRow("user-junk", {fixedPermanent, fixedTrash, locked, plain, unselectedPermanent})});
    store.selection().unlock(locked);
    store.selection().setSelectedItemIDsForTesting({"fixed-permanent", "fixed-trash", "locked", "plain"});
    using Actions = decltype(actions({}));

    // The user keeps the Trash: a permanent row in scope changes nothing else.
    store.cleanup().planCleanup(store.scan().modules());
    EXPECT_EQ(store.cleanup().plannedMethod(), RemovalPreference::trash);
    EXPECT_EQ(actions(*planUnderReview(store)), (Actions{{"fixed-permanent", PlannedAction::delete_()},
                                                         {"fixed-trash", PlannedAction::trash()},
                                                         {"locked", PlannedAction::trash()},
                                                         {"plain", PlannedAction::trash()}}));

    // The user deletes: fixed rows keep theirs, the locked row stays in the Trash.
    flow.preference = RemovalPreference::permanent;
    store.cleanup().planCleanup(store.scan().modules());
    EXPECT_EQ(store.cleanup().plannedMethod(), RemovalPreference::permanent);
    const Actions deleting{{"fixed-permanent", PlannedAction::delete_()},
                           {"fixed-trash", PlannedAction::trash()},
                           {"locked", PlannedAction::trash()},
                           {"plain", PlannedAction::delete_()}};
    EXPECT_EQ(actions(*planUnderReview(store)), deleting);

    store.cleanup().replanCleanup(RemovalPreference::trash);
    EXPECT_EQ(store.cleanup().plannedMethod(), RemovalPreference::trash);
    EXPECT_EQ(actions(*planUnderReview(store))[3].second, PlannedAction::trash());
    store.cleanup().replanCleanup(RemovalPreference::permanent);
    EXPECT_EQ(actions(*planUnderReview(store)), deleting);

    // Replanning outside review does nothing.
    store.cleanup().closeCleanup();
    store.cleanup().replanCleanup(RemovalPreference::trash);
    EXPECT_TRUE(store.cleanup().cleanupPhase().isIdle());
    EXPECT_EQ(store.cleanup().plannedMethod(), RemovalPreference::permanent);
}

TEST(StoreCleanup, TheTypedWordIsCheckedAgainAndASecondConfirmDoesNothing) {
    Flow flow;
    flow.runner->gate = std::make_shared<Gate>();
    auto& store = *flow.store;
    const auto locked = item("locked", RiskTier::locked, 1);
    store.scan().setModulesForTesting({cleanupReadyRow("docker", {locked})});
    store.selection().unlock(locked);
    store.selection().toggle(locked);
    store.cleanup().planCleanup(store.scan().modules());

    bool refused = false;
    store.cleanup().confirmCleanup("remove me", [&] { refused = true; });
    EXPECT_TRUE(refused);
    ASSERT_TRUE(planUnderReview(store));

    std::string word = duruzivoza::L("plan.confirm_word");
    std::string otherCase = word;
    for (auto& c : otherCase) {
        c = static_cast<char>(std::islower(static_cast<unsigned char>(c))
                                  ? std::toupper(static_cast<unsigned char>(c))
                                  : std::tolower(static_cast<unsigned char>(c)));
    }
    bool done = false;
    store.cleanup().confirmCleanup("  " + otherCase + "\n", [&] { done = true; });
    EXPECT_TRUE(store.cleanup().cleanupPhase().isRunning());
    bool second = false;
    store.cleanup().confirmCleanup(word, [&] { second = true; });
    EXPECT_TRUE(second);

    // Nothing else moves while it runs.
    store.cleanup().closeCleanup();
    bool refreshed = false;
    store.scan().refresh([&] { refreshed = true; });
    EXPECT_TRUE(refreshed);
    EXPECT_FALSE(store.scan().isScanning());
    store.cleanup().plan({locked});
    EXPECT_TRUE(store.cleanup().cleanupPhase().isRunning());

    flow.runner->gate->open();
    ASSERT_TRUE(runUntil([&] { return done; }));
    EXPECT_EQ(flow.runner->runs.load(), 1);
    EXPECT_TRUE(std::holds_alternative<CleanupPhase::Finished>(store.cleanup().cleanupPhase().value));
    store.cleanup().closeCleanup();
    EXPECT_TRUE(store.cleanup().cleanupPhase().isIdle());
}

TEST(StoreCleanup, ProgressNeverMovesBackwards) {
    Flow flow;
    flow.runner->gate = std::make_shared<Gate>();
    flow.runner->progress = {
        {"waiting for another removal", 0, 4, true}, {"a", 3, 4, false}, {"b", 2, 4, false}, {"c", 4, 4, false}};
    auto& store = *flow.store;
    store.scan().setModulesForTesting({cleanupReadyRow("cache", {item("a", RiskTier::on, 1)})});
    store.selection().setSelectedItemIDsForTesting({"a"});
    store.cleanup().planCleanup(store.scan().modules());
    std::vector<std::string> shown;
    // Each step is shown before the next is reported, so none is folded into
    // the one after it; a step behind the one shown is given time to be
    // taken (and refused).
    std::atomic<std::int64_t> shownSteps{-1};
    flow.runner->afterReport = [&](const RemovalProgress& step) {
        if (step.completedPaths < shownSteps) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            return;
        }
        for (int wait = 0; shownSteps < step.completedPaths && wait < 10000; ++wait) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };
    QObject::connect(&store.cleanup(), &CleanupSession::cleanupPhaseChanged, [&] {
        if (const auto* running = std::get_if<CleanupPhase::Running>(&store.cleanup().cleanupPhase().value)) {
            shown.push_back(running->progress ? running->progress->subject : "none");
            if (running->progress) {
                shownSteps = running->progress->completedPaths;
            }
        }
    });
    bool done = false;
    store.cleanup().confirmCleanup("", [&] { done = true; });
    ASSERT_TRUE(runUntil([&] { return shown.size() == 4; }));
    settle();
    EXPECT_EQ(shown, (std::vector<std::string>{"none", "waiting for another removal", "a", "c"}));
    EXPECT_TRUE(std::get<CleanupPhase::Running>(store.cleanup().cleanupPhase().value).progress->isWaiting == false);
    flow.runner->gate->open();
    ASSERT_TRUE(runUntil([&] { return done; }));
}

// A run of many small steps (a Trash of thousands of files) reports faster
// than the window redraws: steps reported while the main thread is busy fold
// into the newest, which is the one shown.
TEST(StoreCleanup, StepsReportedWhileTheWindowIsBusyFoldIntoTheNewest) {
    Flow flow;
    flow.runner->gate = std::make_shared<Gate>();
    constexpr int steps = 5000;
    for (int step = 1; step <= steps; ++step) {
        flow.runner->progress.push_back({"file " + std::to_string(step), step, steps, false});
    }
    std::atomic<int> reported{0};
    std::atomic<bool> firstShown{false};
    flow.runner->afterReport = [&](const RemovalProgress&) {
        // The first step is shown on its own before the rest come.
        for (int wait = 0; reported == 0 && !firstShown && wait < 10000; ++wait) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ++reported;
    };
    auto& store = *flow.store;
    store.scan().setModulesForTesting({cleanupReadyRow("trash", {item("a", RiskTier::on, 1)})});
    store.selection().setSelectedItemIDsForTesting({"a"});
    store.cleanup().planCleanup(store.scan().modules());
    std::vector<std::string> shown;
    QObject::connect(&store.cleanup(), &CleanupSession::cleanupPhaseChanged, [&] {
        const auto* running = std::get_if<CleanupPhase::Running>(&store.cleanup().cleanupPhase().value);
        if (running == nullptr) {
            return;
        }
        shown.push_back(running->progress ? running->progress->subject : "none");
        // The first step keeps the window busy until every step was reported.
        if (shown.size() == 2) {
            firstShown = true;
            for (int wait = 0; reported < steps && wait < 10000; ++wait) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
    });
    bool done = false;
    store.cleanup().confirmCleanup("", [&] { done = true; });
    ASSERT_TRUE(runUntil([&] { return shown.size() >= 3; }));
    settle();
    EXPECT_EQ(shown, (std::vector<std::string>{"none", "file 1", "file 5000"}));
    flow.runner->gate->open();
    ASSERT_TRUE(runUntil([&] { return done; }));
}

TEST(StoreCleanup, ARemovedFolderTouchesWhatLiesAtOrBelowIt) {
    std::vector<CleanerStore::Module> rows{cleanupReadyRow("folder", {at("f", "/data/F")}),
                                           cleanupReadyRow("child", {at("c", "/data/F/child")}),
                                           cleanupReadyRow("sibling", {at("s", "/data/F2")}),
                                           cleanupReadyRow("by-id", {at("removed-row", "/elsewhere")}),
                                           cleanupReadyRow("parent", {at("p", "/data")}),
                                           cleanupReadyRow("twice", {at("t1", "/data/F/x"), at("t2", "/data/F/y")})};
    auto result = removed({{"removed-row", "/data/F/"}});
    EXPECT_EQ(CleanupSession::modulesTouched(result, rows),
              (std::vector<std::string>{"folder", "child", "by-id", "twice"}));
}

// A run that moved anything into a Trash changed what the Trash holds: the
// module that lists the Trash folders is read again even though none of its
// rows went. A permanent deletion leaves the Trash as it was.
TEST(StoreCleanup, ARunIntoTheTrashTouchesTheModuleOwningTheTrash) {
    std::vector<CleanerStore::Module> rows{
        cleanupReadyRow("cache", {at("c", "/home/user/.cache/x")}),
        cleanupReadyRow("user-junk", {at("t", "/home/user/.local/share/Trash/files/old")})};
    auto intoTheTrash = removed({{"c", "/home/user/.cache/x"}});
    EXPECT_EQ(CleanupSession::modulesTouched(intoTheTrash, rows), (std::vector<std::string>{"cache", "user-junk"}));

    auto deleted = intoTheTrash;
    deleted.items[0].action = duruzivoza::PlannedAction::delete_();
    EXPECT_EQ(CleanupSession::modulesTouched(deleted, rows), (std::vector<std::string>{"cache"}));

    // Nothing removed at all: nothing moved into a Trash.
    auto failed = intoTheTrash;
    failed.items[0].attempts.clear();
    EXPECT_EQ(CleanupSession::modulesTouched(failed, rows), std::vector<std::string>{});
}

TEST(StoreCleanup, AfterARunDeferredAndTouchedModulesAreReadOnceAndTheTotalsReload) {
    for (const bool removesSomething : {true, false}) {
        // One earlier removal in the log: only the reload after the run shows it.
        duruzivoza::test::TemporaryFolder logFolder;
        auto log = std::make_shared<duruzivoza::RemovalLog>(logFolder / "log", duruzivoza::DayFormatter::shared(),
                                                            duruzivoza::systemClock());
        log->append(duruzivoza::RemovalRecord("/home/user/old", 5, 8, 0, 0, duruzivoza::EvidenceLevel::strong,
                                              std::string(duruzivoza::RemovalRecord::trashMethod), std::nullopt,
                                              std::chrono::system_clock::now()));
        Flow flow(log);
        flow.runner->gate = std::make_shared<Gate>();
        auto passes = std::make_shared<std::atomic<int>>(0);
        auto cache = std::make_shared<FakeCleaner>();
        cache->moduleID = "cache";
        cache->result = [passes](const duruzivoza::ScanProgressHandler&) {
            ++*passes;
            return ScanResult({at("a", "/home/user/a")}, {});
        };
        flow.cleaners = {cache};
        auto& store = *flow.store;
        ASSERT_TRUE(scanToEnd(store));
        passes->store(0);
        store.cleanup().planCleanup(store.scan().modules());
        flow.runner->result = removesSomething ? removed({{"a", "/home/user/a"}}) : RemovalRunResult{};

        bool done = false;
        store.cleanup().confirmCleanup("", [&] { done = true; });
        int rowChanges = 0;
        QObject::connect(&store.scan(), &ScanSession::modulesChanged, [&] { ++rowChanges; });
        bool deferred = false;
        store.scan().remeasure("cache", [&] { deferred = true; });
        EXPECT_TRUE(deferred);
        EXPECT_EQ(rowChanges, 0);
        EXPECT_TRUE(store.scan().queuedModuleIDs().contains("cache"));
        EXPECT_EQ(store.scan().modules()[0].state, ModuleState::ready());

        flow.runner->gate->open();
        ASSERT_TRUE(runUntil([&] {
            return done && passes->load() == 1 && store.scan().remeasuringModuleIDs().empty() &&
                   store.scan().queuedModuleIDs().empty();
        }));
        settle();
        EXPECT_EQ(passes->load(), 1) << removesSomething;
        EXPECT_EQ(store.cleanup().removalTotals().itemCount, 1) << removesSomething;
    }
}

// After a run nothing it acted on is chosen any more, and what the run moved
// into the Trash is never chosen for the user: the Trash row that comes back
// bigger is not ticked, though the user had ticked it, nor is a new row; a
// row the user chose that did not change stays chosen.
TEST(StoreCleanup, RemovalScopeAfterARunOnlyTheUsersUnchangedChoicesStay) {
    Flow flow;
    auto afterRun = std::make_shared<std::atomic<bool>>(false);
    auto emptied = [] { return item("trash", RiskTier::off, 5, RemovalMethod::permanent()); };
    auto cache = std::make_shared<FakeCleaner>();
    cache->moduleID = "cache";
    cache->result = [afterRun](const duruzivoza::ScanProgressHandler&) {
        if (!afterRun->load()) {
            return ScanResult({item("a", RiskTier::on, 10), item("b", RiskTier::on, 20), item("c", RiskTier::on, 30)},
                              {});
        }
        return ScanResult({item("b", RiskTier::on, 20), item("c", RiskTier::on, 30), item("new", RiskTier::on, 40)},
                          {});
    };
    auto junk = std::make_shared<FakeCleaner>();
    junk->moduleID = "user-junk";
    junk->result = [afterRun, emptied](const duruzivoza::ScanProgressHandler&) {
        auto trash = emptied();
        auto installer = item("installer", RiskTier::off, 7);
        if (afterRun->load()) {
            // What the run moved into the Trash lies there now.
            trash = trash.withReclaimableBytes(110'900'000);
            installer = installer.withReclaimableBytes(9);
        }
        return ScanResult({trash, installer}, {});
    };
    flow.cleaners = {cache, junk};
    auto& store = *flow.store;
    ASSERT_TRUE(scanToEnd(store));
    const auto byID = [&](const std::string& id) {
        for (const auto& row : store.scan().modules()) {
            for (const auto& found : row.items) {
                if (found.id == id) {
                    return found;
                }
            }
        }
        ADD_FAILURE() << id;
        return CleanupItem{};
    };
    // The user keeps "b", drops "c", and ticks the Trash and the installer.
    store.selection().toggle(byID("c"));
    store.selection().toggle(byID("trash"));
    store.selection().toggle(byID("installer"));
    ASSERT_EQ(store.selection().selectedItemIDs(), (std::unordered_set<std::string>{"a", "b", "trash", "installer"}));

    // A cleanup of "a" and the Trash (from their own footers, say).
    store.cleanup().plan({byID("a"), byID("trash")});
    flow.runner->result = removed({{"a", "/home/user/a"}, {"trash", "/home/user/trash"}});
    flow.runner->result.items[1].action = PlannedAction::delete_();
    afterRun->store(true);
    bool done = false;
    std::optional<std::unordered_set<std::string>> whenFinished;
    QObject::connect(&store.cleanup(), &CleanupSession::cleanupPhaseChanged, [&] {
        if (std::holds_alternative<CleanupPhase::Finished>(store.cleanup().cleanupPhase().value) && !whenFinished) {
            whenFinished = store.selection().selectedItemIDs();
        }
    });
    store.cleanup().confirmCleanup("", [&] { done = true; });
    ASSERT_TRUE(runUntil(
        [&] { return done && store.scan().remeasuringModuleIDs().empty() && store.scan().queuedModuleIDs().empty(); }));
    settle();
    ASSERT_TRUE(whenFinished);
    EXPECT_EQ(*whenFinished, (std::unordered_set<std::string>{"b", "installer"}));
    ASSERT_EQ(byID("trash").reclaimableBytes, 110'900'000);
    EXPECT_EQ(store.selection().selectedItemIDs(), std::unordered_set<std::string>{"b"});
    EXPECT_EQ(store.figures().selectedBytes(ResourceDimension::disk), (duruzivoza::EstimateTotal{20, false}));

    // The review opened again plans only what the user still chose.
    store.cleanup().planCleanup(store.scan().modules());
    ASSERT_TRUE(planUnderReview(store));
    EXPECT_EQ(actions(*planUnderReview(store)), (decltype(actions({})){{"b", PlannedAction::trash()}}));

    // A later re-measurement keeps that choice: the row is no longer new to
    // its module.
    store.scan().remeasure("cache");
    ASSERT_TRUE(runUntil([&] { return store.scan().remeasuringModuleIDs().empty(); }));
    EXPECT_EQ(store.selection().selectedItemIDs(), std::unordered_set<std::string>{"b"});
}

// The review of a plan whose only Trash or delete entries keep their own
// method shows no method switch: the switch never says "Move to Trash" over a
// Trash being emptied for good.
TEST(StoreCleanup, RemovalScopeTheReviewAndItsSwitchShowOneMethod) {
    Flow flow;
    auto& store = *flow.store;
    const auto trash = item("trash", RiskTier::off, 5, RemovalMethod::permanent());
    const auto plain = item("plain", RiskTier::on, 1, RemovalMethod::byPreference());
    store.scan().setModulesForTesting({cleanupReadyRow("user-junk", {trash, plain})});
    store.selection().setSelectedItemIDsForTesting({"trash"});
    store.cleanup().planCleanup(store.scan().modules());
    ASSERT_TRUE(planUnderReview(store));
    EXPECT_EQ(store.cleanup().plannedMethod(), RemovalPreference::trash);
    EXPECT_EQ(actions(*planUnderReview(store)), (decltype(actions({})){{"trash", PlannedAction::delete_()}}));
    EXPECT_FALSE(planUnderReview(store)->followsPreference());

    store.selection().setSelectedItemIDsForTesting({"trash", "plain"});
    store.cleanup().planCleanup(store.scan().modules());
    EXPECT_TRUE(planUnderReview(store)->followsPreference());
}

TEST(StoreCleanup, DestroyingTheStoreMidRunWaitsForTheRunnerAndDeliversNothing) {
    auto runner = std::make_shared<FakeRunner>();
    runner->gate = std::make_shared<Gate>();
    runner->progress = {{"a", 0, 1, false}};
    auto parts = quietParts({});
    parts.runner = runner;
    auto store = std::make_unique<CleanerStore>(parts);
    store->scan().setModulesForTesting({cleanupReadyRow("cache", {item("a", RiskTier::on, 1)})});
    store->selection().setSelectedItemIDsForTesting({"a"});
    store->cleanup().planCleanup(store->scan().modules());
    bool done = false;
    store->cleanup().confirmCleanup("", [&] { done = true; });
    ASSERT_TRUE(runUntil([&] { return runner->runs.load() == 1; }));
    std::atomic<bool> destroying{false};
    std::thread opener([&] {
        while (!destroying.load()) {
            std::this_thread::yield();
        }
        runner->gate->open();
    });
    destroying = true;
    store.reset();
    EXPECT_TRUE(runner->returned.load());
    opener.join();
    settle();
    EXPECT_FALSE(done);
}
