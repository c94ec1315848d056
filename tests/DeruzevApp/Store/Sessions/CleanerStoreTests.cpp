#include "DeruzevApp/Support/StoreFixture.h"
#include "Store/Sessions/CleanerStore.h"
#include "Store/Sessions/CleanupSession.h"
#include "Store/Sessions/ScanSession.h"
#include "Store/Sessions/SelectionSession.h"
#include "Store/Sessions/VolumeSession.h"
#include "Store/Settings/UserDefaults.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

using namespace deruzev;
using namespace deruzev::test;
using duruzivoza::Availability;
using duruzivoza::ResourceDimension;
using duruzivoza::RiskTier;
using duruzivoza::ScanProgress;
using duruzivoza::ScanResult;

namespace {

std::vector<std::string> moduleIds(const std::vector<CleanerStore::Module>& rows) {
    std::vector<std::string> out;
    for (const auto& row : rows) {
        out.push_back(row.id);
    }
    return out;
}

const CleanerStore::Module& moduleRowOf(const CleanerStore& store, const std::string& id) {
    const auto& rows = store.scan().modules();
    return *std::find_if(rows.begin(), rows.end(), [&](const auto& row) { return row.id == id; });
}

std::shared_ptr<FakeCleaner> fake(std::string id, std::shared_ptr<Lanes> lanes = nullptr,
                                  std::shared_ptr<Gate> gate = nullptr) {
    auto made = std::make_shared<FakeCleaner>();
    made->moduleID = std::move(id);
    made->lanes = std::move(lanes);
    made->gate = std::move(gate);
    return made;
}

// One item per module, named after it, so a reading shows where it landed.
void findsItsOwnItem(FakeCleaner& cleaner) {
    const std::string id = cleaner.moduleID;
    cleaner.result = [id](const duruzivoza::ScanProgressHandler&) {
        return ScanResult({item(id + ".item", RiskTier::on, 10)}, {});
    };
}

} // namespace

TEST(CleanerStoreState, DerivedStatusFollowsTheFlagsInOrder) {
    CleanerStore store(quietParts({}));
    EXPECT_EQ(store.scan().scanStatus(), ScanStatus::neverScanned);
    EXPECT_TRUE(store.scan().canStartScan());
    EXPECT_FALSE(store.scan().measuringModuleID());
    EXPECT_FALSE(store.scan().lastScan());

    struct Case {
        bool scanning, stopped;
        ScanStatus expected;
    };
    for (const auto& c : {Case{true, true, ScanStatus::scanning}, Case{false, true, ScanStatus::stopped},
                          Case{true, false, ScanStatus::scanning}}) {
        store.scan().setIsScanningForTesting(c.scanning);
        store.scan().setWasStoppedForTesting(c.stopped);
        EXPECT_EQ(store.scan().scanStatus(), c.expected) << c.scanning << c.stopped;
        EXPECT_EQ(store.scan().canStartScan(), !c.scanning);
    }
    store.scan().setIsScanningForTesting(false);
    store.cleanup().setCleanupPhaseForTesting(CleanupPhase{CleanupPhase::Running{}});
    EXPECT_FALSE(store.scan().canStartScan());
}

TEST(CleanerStoreState, EqualAssignmentsAreSilentButRowsAlwaysAnnounce) {
    CleanerStore store(quietParts({}));
    int scanning = 0;
    int modules = 0;
    QObject::connect(&store.scan(), &ScanSession::isScanningChanged, [&] { ++scanning; });
    QObject::connect(&store.scan(), &ScanSession::modulesChanged, [&] { ++modules; });
    store.scan().setIsScanningForTesting(true);
    store.scan().setIsScanningForTesting(true);
    EXPECT_EQ(scanning, 1);
    store.scan().setModulesForTesting({});
    store.scan().setModulesForTesting({});
    EXPECT_EQ(modules, 2);
}

TEST(CleanerStoreState, RowsTakeTheirIconAndExplainWhyTheyAreEmpty) {
    FakeCleaner unknown;
    unknown.moduleID = "not-a-module";
    EXPECT_EQ(ScanSession::row(unknown).symbolName, "circle");
    FakeCleaner docker;
    docker.moduleID = "docker";
    auto row = ScanSession::row(docker);
    EXPECT_EQ(row.symbolName, "cube.transparent");
    EXPECT_EQ(row.state, ModuleState::scanning());

    row.state = ModuleState::needsPermission("Full Disk Access");
    ASSERT_TRUE(row.blockedReason());
    EXPECT_NE(row.blockedReason()->find("Full Disk Access"), std::string::npos);
    row.state = ModuleState::ready();
    EXPECT_FALSE(row.blockedReason());
    row.state = ModuleState::unavailable("engine stopped");
    EXPECT_EQ(row.blockedReason(), "engine stopped");
    row.state = ModuleState::stopped();
    EXPECT_TRUE(row.blockedReason());
}

TEST(CleanerStoreState, TabRowsFollowTheTabAndSkipMissingModules) {
    std::vector<CleanerStore::Module> rows;
    for (const char* id : {"docker", "cache", "memory"}) {
        FakeCleaner cleaner;
        cleaner.moduleID = id;
        rows.push_back(ScanSession::row(cleaner));
    }
    CleanerStore store(quietParts({}));
    store.scan().setModulesForTesting(rows);
    EXPECT_EQ(moduleIds(store.scan().modules(AppTab::cleanup)), (std::vector<std::string>{"cache", "docker"}));
    EXPECT_TRUE(store.scan().modules(AppTab::network).empty());
}

TEST(CleanerStoreScan, AtMostThreeLanesStartInModuleOrderAndLandInTheirOwnRows) {
    auto lanes = std::make_shared<Lanes>();
    std::vector<std::shared_ptr<Gate>> gates;
    std::vector<std::shared_ptr<FakeCleaner>> fakes;
    const std::vector<std::string> order{"cache", "user-junk", "ai-residue", "docker", "browser-privacy"};
    for (const auto& id : order) {
        gates.push_back(std::make_shared<Gate>());
        fakes.push_back(fake(id, lanes, gates.back()));
        findsItsOwnItem(*fakes.back());
    }
    CleanerStore store(quietParts([&] { return cleanersOf(fakes); }));
    bool ended = false;
    store.scan().refresh([&] { ended = true; });
    ASSERT_TRUE(runUntil([&] { return lanes->startedIDs().size() == 3; }));
    // The first three modules get the lanes (the threads may begin them in any order).
    auto firstThree = lanes->startedIDs();
    std::sort(firstThree.begin(), firstThree.end());
    EXPECT_EQ(firstThree, (std::vector<std::string>{"ai-residue", "cache", "user-junk"}));
    EXPECT_EQ(store.scan().measuringModuleID(), "cache");
    EXPECT_TRUE(store.scan().isScanning());

    // Finish them last first: each reading still lands in its own row.
    gates[2]->open();
    ASSERT_TRUE(runUntil([&] { return lanes->startedIDs().size() == 4; }));
    EXPECT_EQ(lanes->startedIDs().back(), "docker");
    gates[3]->open();
    ASSERT_TRUE(runUntil([&] { return lanes->startedIDs().size() == 5; }));
    gates[4]->open();
    gates[1]->open();
    gates[0]->open();
    ASSERT_TRUE(runUntil([&] { return ended; }));

    EXPECT_EQ(lanes->mostAtOnce.load(), 3);
    EXPECT_EQ(moduleIds(store.scan().modules()), order);
    for (const auto& row : store.scan().modules()) {
        EXPECT_EQ(row.state, ModuleState::ready());
        ASSERT_EQ(row.items.size(), 1u);
        EXPECT_EQ(row.items[0].id, row.id + ".item");
        EXPECT_TRUE(row.scanDuration);
        EXPECT_TRUE(row.measuredAt);
    }
    EXPECT_EQ(store.scan().scanStatus(), ScanStatus::done);
    EXPECT_TRUE(store.scan().measuringModuleIDs().empty());
    EXPECT_TRUE(store.scan().scanFeed().empty());
    EXPECT_TRUE(store.scan().lastScanDuration());
    EXPECT_EQ(store.scan().lastScan()->safe.bytes, 50);
}

TEST(CleanerStoreScan, TheFeedKeepsTheSixNewestReportsOfModulesBeingRead) {
    auto gate = std::make_shared<Gate>();
    auto reporter = fake("cache");
    reporter->result = [gate](const duruzivoza::ScanProgressHandler& progress) {
        for (int i = 1; i <= 7; ++i) {
            progress(ScanProgress{"subject " + std::to_string(i), i});
        }
        gate->pass(std::stop_token());
        return ScanResult{};
    };
    CleanerStore store(quietParts([&] { return cleanersOf({reporter}); }));
    bool ended = false;
    store.scan().refresh([&] { ended = true; });
    // Reports land in order: the count of the seventh shows all seven have.
    ASSERT_TRUE(
        runUntil([&] { return !store.scan().modules().empty() && store.scan().modules()[0].partialItemCount == 7; }));
    std::vector<std::string> subjects;
    for (const auto& line : store.scan().scanFeed()) {
        subjects.push_back(line.subject);
    }
    EXPECT_EQ(subjects,
              (std::vector<std::string>{"subject 7", "subject 6", "subject 5", "subject 4", "subject 3", "subject 2"}));
    EXPECT_EQ(store.scan().modules()[0].partialItemCount, 7);
    gate->open();
    ASSERT_TRUE(runUntil([&] { return ended; }));
}

TEST(CleanerStoreScan, AReportOfAModuleNoLongerBeingReadIsDropped) {
    auto lanes = std::make_shared<Lanes>();
    auto gate = std::make_shared<Gate>();
    auto saved = std::make_shared<duruzivoza::ScanProgressHandler>();
    auto early = fake("cache");
    early->result = [saved](const duruzivoza::ScanProgressHandler& progress) {
        *saved = progress;
        return ScanResult{};
    };
    auto late = fake("docker", lanes, gate);
    CleanerStore store(quietParts([&] { return cleanersOf({early, late}); }));
    bool ended = false;
    store.scan().refresh([&] { ended = true; });
    ASSERT_TRUE(runUntil([&] { return moduleRowOf(store, "cache").state == ModuleState::ready(); }));
    (*saved)(ScanProgress{"late report", 9});
    settle();
    EXPECT_TRUE(store.scan().scanFeed().empty());
    EXPECT_EQ(moduleRowOf(store, "cache").partialItemCount, 0);
    gate->open();
    ASSERT_TRUE(runUntil([&] { return ended; }));
    (*saved)(ScanProgress{"after the scan", 3});
    settle();
    EXPECT_TRUE(store.scan().scanFeed().empty());
}

TEST(CleanerStoreScan, StoppingMarksUnreadRowsAndKeepsTheReportAndRecord) {
    auto lanes = std::make_shared<Lanes>();
    auto quick = fake("cache");
    findsItsOwnItem(*quick);
    auto slow = fake("docker", lanes, std::make_shared<Gate>());
    bool second = false;
    duruzivoza::test::TemporaryFolder folder;
    UserDefaults defaults(folder.path());
    auto parts = quietParts([&] { return second ? cleanersOf({quick, slow}) : cleanersOf({quick}); });
    parts.defaults = &defaults;
    CleanerStore store(parts);
    ASSERT_TRUE(scanToEnd(store));
    const auto record = store.scan().lastScan();
    ASSERT_TRUE(record);
    const auto report = store.scan().accessReport();

    second = true;
    bool ended = false;
    store.scan().refresh([&] { ended = true; });
    ASSERT_TRUE(runUntil(
        [&] { return lanes->startedIDs().size() == 1 && moduleRowOf(store, "cache").state == ModuleState::ready(); }));
    store.scan().stopScan();
    ASSERT_TRUE(runUntil([&] { return ended; }));
    EXPECT_EQ(moduleRowOf(store, "cache").state, ModuleState::ready());
    EXPECT_EQ(moduleRowOf(store, "docker").state, ModuleState::stopped());
    EXPECT_EQ(store.scan().scanStatus(), ScanStatus::stopped);
    EXPECT_EQ(store.scan().lastScan(), record);
    EXPECT_EQ(LastScan::load(defaults), record);
    EXPECT_EQ(store.scan().accessReport(), report);
    EXPECT_TRUE(store.scan().hasScanned());
    EXPECT_TRUE(store.scan().lastScanDuration());
}

TEST(CleanerStoreScan, TwoRefreshesRunOneScanAndCompleteOnceEach) {
    auto lanes = std::make_shared<Lanes>();
    auto gate = std::make_shared<Gate>();
    int built = 0;
    CleanerStore store(quietParts([&] {
        ++built;
        return cleanersOf({fake("cache", lanes, gate)});
    }));
    int first = 0;
    int second = 0;
    store.scan().refresh([&] { ++first; });
    store.scan().refresh([&] { ++second; });
    ASSERT_TRUE(runUntil([&] { return lanes->startedIDs().size() == 1; }));
    gate->open();
    ASSERT_TRUE(runUntil([&] { return first == 1 && second == 1; }));
    settle();
    EXPECT_EQ(built, 1);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(lanes->startedIDs().size(), 1u);
    bool waited = false;
    store.scan().waitForScanToFinish([&] { waited = true; });
    EXPECT_TRUE(waited);
}

TEST(CleanerStoreScan, NoCleanersEndsDoneWithAZeroRecord) {
    duruzivoza::test::TemporaryFolder folder;
    UserDefaults defaults(folder.path());
    auto parts = quietParts([] { return CleanerStore::CleanerList{}; });
    parts.defaults = &defaults;
    CleanerStore store(parts);
    int modulesSignals = 0;
    QObject::connect(&store.scan(), &ScanSession::modulesChanged, [&] { ++modulesSignals; });
    ASSERT_TRUE(scanToEnd(store));
    EXPECT_GE(modulesSignals, 1);
    EXPECT_TRUE(store.scan().modules().empty());
    EXPECT_EQ(store.scan().scanStatus(), ScanStatus::done);
    ASSERT_TRUE(store.scan().lastScan());
    EXPECT_EQ(store.scan().lastScan()->safe, duruzivoza::EstimateTotal::zero());
    EXPECT_EQ(store.scan().lastScan()->waiting, duruzivoza::EstimateTotal::zero());
    EXPECT_EQ(store.scan().lastScan()->cleanupFound, duruzivoza::EstimateTotal::zero());
    EXPECT_EQ(LastScan::load(defaults), store.scan().lastScan());
    EXPECT_EQ(store.scan().accessReport(), duruzivoza::AccessReport::clear());
}

TEST(CleanerStoreScan, PreselectionPicksOnlyOnRowsThatARemovalWouldTake) {
    auto cleaner = fake("cache");
    cleaner->result = [](const duruzivoza::ScanProgressHandler&) {
        return ScanResult({item("on", RiskTier::on, 1), item("off", RiskTier::off, 2),
                           item("locked", RiskTier::locked, 3), item("info", RiskTier::info, 4),
                           item("kept", RiskTier::on, 5, duruzivoza::RemovalMethod::notRemovable("no"))},
                          {});
    };
    CleanerStore store(quietParts([&] { return cleanersOf({cleaner}); }));
    // A manual choice of a landed id is replaced; an id no row lists stays.
    store.selection().setSelectedItemIDsForTesting({"off", "elsewhere"});
    ASSERT_TRUE(scanToEnd(store));
    EXPECT_EQ(store.selection().selectedItemIDs(), (std::unordered_set<std::string>{"on", "elsewhere"}));

    // The next scan drops the listed ids from the selection and the unlocks first.
    store.selection().setSelectedItemIDsForTesting({"on", "off", "elsewhere"});
    store.selection().setUnlockedItemIDsForTesting({"locked", "elsewhere"});
    ASSERT_TRUE(scanToEnd(store));
    EXPECT_EQ(store.selection().selectedItemIDs(), (std::unordered_set<std::string>{"on", "elsewhere"}));
    EXPECT_EQ(store.selection().unlockedItemIDs(), (std::unordered_set<std::string>{"elsewhere"}));
}

TEST(CleanerStoreScan, ANeedsPermissionReadingEmptiesTheRow) {
    auto cleaner = fake("cache");
    cleaner->availability = [] { return Availability::needsPermission("Full Disk Access"); };
    CleanerStore store(quietParts([&] { return cleanersOf({cleaner}); }));
    ASSERT_TRUE(scanToEnd(store));
    EXPECT_EQ(store.scan().modules()[0].state, ModuleState::needsPermission("Full Disk Access"));
    EXPECT_TRUE(store.scan().modules()[0].items.empty());
    EXPECT_TRUE(store.selection().selectedItemIDs().empty());
}

TEST(CleanerStoreScan, AModuleThatMeasuresAfterTheScanGetsNoLaneAndIsReadOnceItEnds) {
    auto lanes = std::make_shared<Lanes>();
    auto later = fake("large-and-duplicate", lanes);
    later->afterScan = true;
    findsItsOwnItem(*later);
    auto now = fake("cache", lanes);
    CleanerStore store(quietParts([&] { return cleanersOf({now, later}); }));
    std::vector<std::string> startedDuringScan;
    bool ended = false;
    store.scan().refresh([&] {
        startedDuringScan = lanes->startedIDs();
        ended = true;
    });
    ASSERT_TRUE(runUntil([&] { return ended; }));
    EXPECT_EQ(startedDuringScan, (std::vector<std::string>{"cache"}));
    ASSERT_TRUE(runUntil([&] { return moduleRowOf(store, "large-and-duplicate").state == ModuleState::ready(); }));
    EXPECT_EQ(lanes->startedIDs(), (std::vector<std::string>{"cache", "large-and-duplicate"}));
    EXPECT_TRUE(store.selection().selectedItemIDs().contains("large-and-duplicate.item"));
}

TEST(CleanerStoreScan, AStoppedScanLeavesTheModulesThatMeasureAfterItUnread) {
    auto lanes = std::make_shared<Lanes>();
    auto gate = std::make_shared<Gate>();
    auto later = fake("large-and-duplicate", lanes);
    later->afterScan = true;
    CleanerStore store(quietParts([&] { return cleanersOf({fake("cache", lanes, gate), later}); }));
    bool ended = false;
    store.scan().refresh([&] { ended = true; });
    ASSERT_TRUE(runUntil([&] { return lanes->startedIDs().size() == 1; }));
    store.scan().stopScan();
    ASSERT_TRUE(runUntil([&] { return ended; }));
    settle();
    EXPECT_EQ(lanes->startedIDs(), (std::vector<std::string>{"cache"}));
    EXPECT_TRUE(store.scan().queuedModuleIDs().empty());
    EXPECT_TRUE(store.scan().remeasuringModuleIDs().empty());
}

TEST(CleanerStoreScan, NothingHappensWhileACleanupRuns) {
    int built = 0;
    CleanerStore store(quietParts([&] {
        ++built;
        return CleanerStore::CleanerList{};
    }));
    store.cleanup().setCleanupPhaseForTesting(CleanupPhase{CleanupPhase::Running{}});
    bool done = false;
    store.scan().refresh([&] { done = true; });
    EXPECT_TRUE(done);
    EXPECT_EQ(built, 0);
    EXPECT_FALSE(store.scan().isScanning());
    EXPECT_FALSE(store.scan().hasScanned());
}

TEST(CleanerStoreScan, OpenReadsTheCapacityOnceAndScansOnlyBeforeTheFirstScan) {
    int capacityReads = 0;
    int built = 0;
    auto parts = quietParts([&] {
        ++built;
        return CleanerStore::CleanerList{};
    });
    parts.homeCapacity = [&capacityReads](const std::filesystem::path&) {
        ++capacityReads;
        return HomeVolumeCapacity{5, 50, std::filesystem::path("/")};
    };
    CleanerStore store(parts);
    bool done = false;
    store.open(false, [&] { done = true; });
    EXPECT_TRUE(done);
    ASSERT_TRUE(runUntil([&] { return store.volume().totalBytes().has_value(); }));
    EXPECT_EQ(store.volume().availableBytes(), 5);
    EXPECT_EQ(store.volume().displayedVolumeURL(), std::filesystem::path("/"));
    store.open(false);
    settle();
    EXPECT_EQ(capacityReads, 1);
    EXPECT_EQ(built, 0);

    done = false;
    store.open(true, [&] { done = true; });
    ASSERT_TRUE(runUntil([&] { return done; }));
    EXPECT_EQ(built, 1);
    store.scan().stopScan();
    done = false;
    store.open(true, [&] { done = true; });
    EXPECT_TRUE(done);
    EXPECT_EQ(built, 1);
}

TEST(CleanerStoreScan, AFailedCapacityReadingLeavesNoFiguresAndSaysWhy) {
    auto parts = quietParts({});
    parts.homeCapacity = [](const std::filesystem::path&) -> HomeVolumeCapacity {
        throw std::runtime_error("statfs failed");
    };
    CleanerStore store(parts);
    store.open(false);
    ASSERT_TRUE(runUntil([&] { return store.volume().lastError().has_value(); }));
    EXPECT_EQ(store.volume().lastError(), "statfs failed");
    EXPECT_FALSE(store.volume().totalBytes());
    EXPECT_FALSE(store.volume().displayedVolumeURL());
}

TEST(CleanerStoreFaults, AThrowingModuleIsUnavailableWithItsErrorAndTheOthersGoOn) {
    struct Case {
        const char* name;
        bool inProbe;
    };
    for (const auto& c : {Case{"probe", true}, Case{"scan", false}}) {
        SCOPED_TRACE(c.name);
        auto failing = fake("docker");
        if (c.inProbe) {
            failing->availability = []() -> Availability { throw std::runtime_error("probe broke"); };
        } else {
            failing->result = [](const duruzivoza::ScanProgressHandler&) -> ScanResult {
                throw std::runtime_error("scan broke");
            };
        }
        auto fine = fake("cache");
        findsItsOwnItem(*fine);
        CleanerStore store(quietParts([&] { return cleanersOf({fine, failing}); }));
        duruzivoza::test::LogCapture log;
        ASSERT_TRUE(scanToEnd(store));
        EXPECT_EQ(moduleRowOf(store, "cache").state, ModuleState::ready());
        EXPECT_EQ(moduleRowOf(store, "docker").state,
                  ModuleState::unavailable(c.inProbe ? "probe broke" : "scan broke"));
        const auto entries = log.entries();
        EXPECT_EQ(
            std::count_if(entries.begin(), entries.end(), [](const auto& entry) { return entry.category == "app"; }),
            1);
    }
}

TEST(CleanerStoreFaults, DestroyingTheStoreMidScanStopsAndAwaitsTheLanes) {
    auto lanes = std::make_shared<Lanes>();
    auto gate = std::make_shared<Gate>();
    duruzivoza::test::TemporaryFolder folder;
    UserDefaults defaults(folder.path());
    auto parts = quietParts([&] { return cleanersOf({fake("cache", lanes, gate), fake("docker", lanes, gate)}); });
    parts.defaults = &defaults;
    bool ended = false;
    {
        auto store = std::make_unique<CleanerStore>(parts);
        store->scan().refresh([&] { ended = true; });
        ASSERT_TRUE(runUntil([&] { return lanes->startedIDs().size() == 2; }));
        store.reset(); // the gate is never opened: only the stop lets the lanes return
    }
    EXPECT_EQ(lanes->running.load(), 0);
    settle();
    EXPECT_FALSE(ended);
    EXPECT_FALSE(defaults.contains(LastScan::key));
}
