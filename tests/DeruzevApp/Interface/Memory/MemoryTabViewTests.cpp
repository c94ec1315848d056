#include "DeruzevApp/Interface/FakeTimers.h"
#include "DeruzevApp/Interface/GroupFixture.h"
#include "DeruzevApp/Interface/PanelFixture.h"
#include "Interface/Cleanup/ModuleGroupsList.h"
#include "Interface/Frame/ScanPlaceholder.h"
#include "Interface/Memory/DockerMemoryCard.h"
#include "Interface/Memory/MemoryHolderCard.h"
#include "Interface/Memory/MemoryTabView.h"
#include "Interface/Readings/StatusGrid.h"
#include "Interface/Rows/ModuleBlock.h"
#include "Interface/Rows/ModuleStateLine.h"
#include "Store/Sessions/MemoryControls.h"
#include "Store/Sessions/ProcessControls.h"
#include "Store/Sessions/ScanSession.h"
#include "Store/Settings/UserDefaults.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <atomic>
#include <mutex>
#include <stdexcept>
#include <thread>

using namespace deruzev;
using namespace deruzev::test;
using duruzivoza::CleanupItem;
using duruzivoza::DockerMemory;
using duruzivoza::RiskTier;
using duruzivoza::RunningProcess;
using std::chrono::milliseconds;

namespace {

constexpr std::int64_t tabGB = 1'000'000'000;
constexpr std::int32_t ownPID = 4;

RunningProcess running(std::int32_t pid, std::int64_t footprint, std::string name) {
    RunningProcess made;
    made.pid = pid;
    made.name = name;
    made.path = "/usr/bin/" + name;
    made.footprintBytes = footprint;
    made.startTime = 10;
    made.canSignal = true;
    made.responsiblePID = pid;
    return made;
}

// A process table the test changes at will; it notes every thread that read it.
struct FakeTable {
    std::mutex mutex;
    std::vector<RunningProcess> processes;
    std::optional<std::string> failure;
    std::vector<std::thread::id> readers;
    int reads = 0;

    std::function<std::vector<RunningProcess>()> reader() {
        return [this] {
            std::lock_guard lock(mutex);
            readers.push_back(std::this_thread::get_id());
            ++reads;
            if (failure) {
                throw std::runtime_error(*failure);
            }
            return processes;
        };
    }
    int readCount() {
        std::lock_guard lock(mutex);
        return reads;
    }
    void set(std::vector<RunningProcess> now, std::optional<std::string> fails = std::nullopt) {
        std::lock_guard lock(mutex);
        processes = std::move(now);
        failure = std::move(fails);
    }
};

CleanerStore::Module memoryModule(std::vector<CleanupItem> items = {}) {
    return groupModule("memory", std::move(items), duruzivoza::ResourceDimension::memory);
}

struct ShownTab {
    duruzivoza::test::TemporaryFolder folder;
    UserDefaults defaults{folder / "settings"};
    FakeTable table;
    FakeTimers timers;
    // The status grid's clock, over a fake probe, sampling on the test's thread.
    std::shared_ptr<PanelSources> sources = std::make_shared<PanelSources>();
    LiveGaugeClock clock{panelSampler(sources), std::chrono::seconds(1), milliseconds(250), timers,
                         [](std::function<void()> job) { job(); }};
    CleanerStore store{partsFor(table)};
    WindowState windowState{defaults};
    std::atomic<int> dockerReads{0};
    std::optional<DockerMemory> dockerReading;
    std::unique_ptr<MemoryTabView> view;

    explicit ShownTab(std::vector<CleanerStore::Module> modules, bool show = true) {
        store.scan().setModulesForTesting(std::move(modules));
        MemoryTabParts parts{.timers = timers};
        parts.settle = milliseconds(400);
        parts.gauges = &clock;
        parts.readFacts = [] { return duruzivoza::SystemFacts{"Test Chip", 16LL << 30, "6.1", 3600, "Test OS"}; };
        parts.readDocker = [this] {
            ++dockerReads;
            std::promise<DockerMemory> promise;
            if (dockerReading) {
                promise.set_value(*dockerReading);
            } else {
                promise.set_exception(std::make_exception_ptr(std::runtime_error("engine not reachable")));
            }
            return promise.get_future();
        };
        view = std::make_unique<MemoryTabView>(
            store, windowState, [] {}, GroupCardsMaker{}, ActivityClock(timers), parts);
        view->resize(900, 900);
        if (show) {
            view->show();
            settle();
        }
    }
    static CleanerStore::Parts partsFor(FakeTable& table) {
        auto parts = quietParts({});
        parts.runningProcesses = table.reader();
        parts.ownPID = ownPID;
        return parts;
    }
    MemoryProcessList* list() const { return view->processList(); }
    // Waits until the section's read in flight has landed.
    bool landed() {
        return runUntil([&] { return list() != nullptr && !list()->isReading(); });
    }
};

} // namespace

TEST(MemoryTabView, BothModulesOffShowTheGridAndThePlaceholder) {
    ShownTab shown({groupModule("cache", {})});
    EXPECT_NE(shown.view->statusGrid(), nullptr);
    ASSERT_NE(shown.view->placeholder(), nullptr);
    EXPECT_EQ(shown.view->placeholder()->restingSymbolName(), QStringLiteral("waveform.path.ecg"));
    EXPECT_EQ(shown.list(), nullptr);
    // The memory module switched on: its section takes the placeholder's place.
    shown.store.scan().setModulesForTesting({memoryModule()});
    EXPECT_EQ(shown.view->placeholder(), nullptr);
    EXPECT_NE(shown.list(), nullptr);
}

TEST(MemoryTabView, OnlyOurOwnProcessLeavesTheStateLine) {
    ShownTab shown({memoryModule()}, false);
    shown.table.set({running(ownPID, 500 * 1000 * 1000, "deruzev")});
    shown.view->show();
    ASSERT_TRUE(runUntil([&] { return shown.table.readCount() >= 1; }));
    ASSERT_TRUE(shown.landed());
    EXPECT_TRUE(shown.list()->holders().empty());
    EXPECT_FALSE(shown.list()->stateLine()->isHidden());
    EXPECT_TRUE(shown.list()->holderCard()->isHidden());
    EXPECT_TRUE(shown.list()->warningLine()->isHidden());
}

TEST(MemoryTabView, SharesAreRelativeAndTheTableIsNeverReadOnTheInterfaceThread) {
    ShownTab shown({memoryModule()}, false);
    shown.table.set(
        {running(10, 4 * tabGB, "big"), running(11, 1 * tabGB, "small"), running(ownPID, 9 * tabGB, "own")});
    shown.view->show();
    ASSERT_TRUE(runUntil([&] { return shown.list()->holders().size() == 2; }));
    const auto& holders = shown.list()->holders();
    EXPECT_DOUBLE_EQ(shown.list()->share(holders[0]), 1.0);
    EXPECT_DOUBLE_EQ(shown.list()->share(holders[1]), 0.25);
    EXPECT_FALSE(shown.list()->holderCard()->isHidden());
    EXPECT_FALSE(shown.list()->warningLine()->isHidden());
    std::lock_guard lock(shown.table.mutex);
    ASSERT_FALSE(shown.table.readers.empty());
    for (const auto& reader : shown.table.readers) {
        EXPECT_NE(reader, std::this_thread::get_id());
    }
}

TEST(MemoryTabView, TheReadingsLineShowsOnlyWithNotes) {
    auto note = groupItem("pressure", RiskTier::info, std::nullopt, "memory.readings");
    note.title = "Pressure: normal";
    auto other = groupItem("swap", RiskTier::info, std::nullopt, "memory.readings");
    other.title = "Swap: 0 bytes";
    auto row = groupItem("cache", RiskTier::on, 10, "memory.cache");
    {
        ShownTab shown({memoryModule({row})});
        EXPECT_TRUE(shown.list()->readingsLine()->isHidden());
    }
    ShownTab shown({memoryModule({note, row, other})});
    EXPECT_FALSE(shown.list()->readingsLine()->isHidden());
    EXPECT_EQ(shown.list()->readingsText(), QString::fromUtf8("Pressure: normal \u00B7 Swap: 0 bytes"));
}

TEST(MemoryTabView, AFailingReadShowsTheErrorAndRetriesEveryFiveSeconds) {
    ShownTab shown({memoryModule()}, false);
    shown.table.set({running(10, tabGB, "big")}, "process table unreadable");
    shown.view->show();
    ASSERT_TRUE(runUntil([&] { return shown.store.processes().processError().has_value(); }));
    ASSERT_TRUE(shown.landed());
    EXPECT_FALSE(shown.list()->errorLine()->isHidden());
    EXPECT_EQ(shown.list()->errorLine()->text(), QStringLiteral("process table unreadable"));
    EXPECT_FALSE(shown.list()->stateLine()->isHidden());
    const int reads = shown.table.readCount();
    shown.table.set({running(10, tabGB, "big")});
    shown.timers.advanceTo(milliseconds(5000));
    ASSERT_TRUE(runUntil([&] { return shown.list()->holders().size() == 1; }));
    EXPECT_EQ(shown.table.readCount(), reads + 1);
    // A later success does not clear the store's text.
    EXPECT_FALSE(shown.list()->errorLine()->isHidden());
}

TEST(MemoryTabView, LeavingStopsTheReadsAndComingBackReadsAtOnce) {
    ShownTab shown({memoryModule()});
    ASSERT_TRUE(runUntil([&] { return shown.table.readCount() == 1; }));
    ASSERT_TRUE(shown.landed());
    EXPECT_TRUE(runUntil([&] { return shown.dockerReads.load() == 1; }));
    shown.view->hide();
    settle();
    EXPECT_FALSE(shown.list()->isWatching());
    shown.timers.advanceTo(milliseconds(120'000));
    settle();
    EXPECT_EQ(shown.table.readCount(), 1);
    EXPECT_EQ(shown.dockerReads.load(), 1);
    shown.view->show();
    EXPECT_TRUE(runUntil([&] { return shown.table.readCount() == 2; }));
    EXPECT_TRUE(runUntil([&] { return shown.dockerReads.load() == 2; }));
    ASSERT_TRUE(shown.landed());
}

TEST(MemoryTabView, ATickFindingAReadOnItsWayIsSkipped) {
    ShownTab shown({memoryModule()});
    ASSERT_TRUE(shown.landed());
    const int asked = shown.list()->readsAsked();
    shown.list()->refresh();
    shown.list()->refresh(); // one already on its way
    EXPECT_EQ(shown.list()->readsAsked(), asked + 1);
    ASSERT_TRUE(shown.landed());
}

TEST(MemoryTabView, TheContainerCardShowsWithAReadingEvenWithoutItsHolder) {
    ShownTab shown({memoryModule()}, false);
    DockerMemory memory;
    memory.allocatedBytes = 8LL << 30;
    memory.containersUsedBytes = 1LL << 30;
    memory.runningContainers = 1;
    shown.dockerReading = memory;
    shown.table.set({running(10, tabGB, "big")});
    shown.view->show();
    ASSERT_TRUE(runUntil([&] { return shown.list()->dockerWatch().memory().has_value(); }));
    ASSERT_TRUE(shown.landed());
    settle();
    EXPECT_FALSE(shown.list()->dockerCard()->isHidden());
    EXPECT_FALSE(shown.list()->containerHolder().has_value());
    EXPECT_EQ(shown.list()->dockerCard()->figureLabels().size(), 2);
}

TEST(MemoryTabView, APendingFocusReachesTheDevServersBlockOnly) {
    struct Case {
        std::string focusModule;
        std::optional<std::string> expected;
    };
    for (const auto& c : {Case{"dev-servers", "server.forgotten"}, Case{"memory", std::nullopt}}) {
        duruzivoza::test::TemporaryFolder folder;
        UserDefaults defaults{folder / "settings"};
        WindowState windowState{defaults};
        windowState.setFocus(ScreenFocus{c.focusModule, "server.forgotten"});
        CleanerStore store{quietParts({})};
        auto server =
            groupItem("server", RiskTier::on, 10, "server.forgotten", duruzivoza::RemovalMethod::signal(999999, 1));
        store.scan().setModulesForTesting(
            {memoryModule(), groupModule("dev-servers", {server}, duruzivoza::ResourceDimension::memory)});
        MemoryTabView view(
            store, windowState, [] {},
            ModuleGroupsList::forModuleBlocks(
                store, [] {}, Timers::live()),
            ActivityClock(Timers::live()), MemoryTabParts{.timers = Timers::live()});
        ASSERT_NE(view.block("dev-servers"), nullptr);
        EXPECT_EQ(view.block("memory"), nullptr);
        EXPECT_NE(view.processList(), nullptr);
        auto* cards = qobject_cast<ModuleGroupsList*>(view.block("dev-servers")->groupCards());
        ASSERT_NE(cards, nullptr);
        EXPECT_EQ(cards->focusedGroupID(), c.expected) << c.focusModule;
    }
}
