// The memory tab and the process row against real processes: children this
// test starts itself, read from the real process table and ended by the real
// terminator. Other processes of the machine are filtered out of the table
// the store reads, so nothing else is ever listed or signalled.
#include "DeruzevApp/Interface/FakeTimers.h"
#include "DeruzevApp/Interface/GroupFixture.h"
#include "DeruzevApp/Interface/RealChildren.h"
#include "Interface/Cleanup/GroupItemsList.h"
#include "Interface/Memory/MemoryHolderCard.h"
#include "Interface/Memory/MemoryTabView.h"
#include "Live/Live.h"
#include "Services/Processes/ProcessList.h"
#include "Store/Sessions/ProcessControls.h"
#include "Store/Sessions/ScanSession.h"
#include "Store/Sessions/StoreFigures.h"
#include "Store/Settings/UserDefaults.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <mutex>
#include <set>

using namespace deruzev;
using namespace deruzev::test;
using std::chrono::milliseconds;

TEST(MemoryTabRealProcesses, AChildHoldingMemoryIsListedAndEndedByTwoPresses) {
    Child child(200);
    ASSERT_TRUE(child.ready());
    ChildrenTable table;
    table.pids.insert(child.pid());
    duruzivoza::test::TemporaryFolder folder;
    UserDefaults defaults{folder / "settings"};
    WindowState windowState{defaults};
    auto parts = quietParts({});
    parts.runningProcesses = table.reader();
    parts.privateMemoryReader = [] { return duruzivoza::Live::processList().privateMemoryReader(); };
    parts.terminate = duruzivoza::Live::terminating();
    CleanerStore store(std::move(parts));
    store.scan().setModulesForTesting({groupModule("memory", {}, duruzivoza::ResourceDimension::memory)});
    FakeTimers timers;
    MemoryTabParts tabParts{.timers = timers};
    tabParts.settle = milliseconds(400);
    tabParts.readDocker = [] {
        std::promise<duruzivoza::DockerMemory> none;
        none.set_exception(std::make_exception_ptr(std::runtime_error("no engine here")));
        return none.get_future();
    };
    MemoryTabView view(
        store, windowState, [] {}, GroupCardsMaker{}, ActivityClock(timers), tabParts);
    view.resize(900, 700);
    view.show();
    auto* list = view.processList();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(runUntil([&] { return list->holders().size() == 1; }));
    const auto& holder = list->holders().front();
    EXPECT_EQ(holder.processes.front().pid, child.pid());
    // About 200 MB of private memory (every page was written).
    EXPECT_GE(holder.footprintBytes(), 190LL * 1024 * 1024);
    EXPECT_LE(holder.footprintBytes(), 260LL * 1024 * 1024);

    auto* card = list->holderCard();
    const QRect end = card->controlRect(0, MemoryHolderRow::Control::end);
    ASSERT_FALSE(end.isNull());
    clickAt(card, end.center());
    EXPECT_EQ(child.process.state(), QProcess::Running);
    timers.advanceTo(milliseconds(500));
    clickAt(card, end.center());
    ASSERT_TRUE(child.ended());
    // The list is read again (at once after the end, and on the next pass at the latest).
    timers.advanceTo(milliseconds(5500));
    EXPECT_TRUE(runUntil([&] { return list->holders().empty() && !list->isReading(); }));
}

TEST(MemoryTabRealProcesses, ASignalRowEndsItsChildAndLeavesTheList) {
    Child child(1);
    ASSERT_TRUE(child.ready());
    std::uint64_t startTime = 0;
    for (const auto& process : duruzivoza::Live::processList().snapshot()) {
        if (process.pid == child.pid()) {
            startTime = process.startTime;
        }
    }
    ASSERT_NE(startTime, 0u);
    auto server = groupItem("server", duruzivoza::RiskTier::on, 10, "server.forgotten",
                            duruzivoza::RemovalMethod::signal(child.pid(), startTime));
    server.title = "node server";
    auto parts = quietParts({});
    parts.terminate = duruzivoza::Live::terminating();
    CleanerStore store(std::move(parts));
    store.scan().setModulesForTesting({groupModule("dev-servers", {server}, duruzivoza::ResourceDimension::memory)});
    FakeTimers timers;
    GroupItemsList list(store, store.scan().modules().at(0), store.figures().groups(store.scan().modules().at(0)).at(0),
                        GroupItemsList::Placement::detail, timers);
    list.model()->setPressSettle(milliseconds(400));
    list.resize(600, 300);
    list.show();
    settle();
    list.view()->setCurrentIndex(list.model()->index(0));
    list.view()->endAction()->trigger();
    EXPECT_EQ(child.process.state(), QProcess::Running);
    timers.advanceTo(milliseconds(500));
    list.view()->endAction()->trigger();
    EXPECT_TRUE(child.ended());
    // The store no longer lists it (the list's host hands the list its group).
    EXPECT_TRUE(store.scan().modules().at(0).items.empty());
    EXPECT_FALSE(store.processes().processError().has_value());
}
