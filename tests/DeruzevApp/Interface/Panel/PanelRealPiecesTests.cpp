// The panel over real pieces: the live probe of the machine (below a
// temporary home), and a child of this test ended from its holder row.
#include "DeruzevApp/Interface/FakeTimers.h"
#include "DeruzevApp/Interface/RealChildren.h"
#include "DeruzevApp/Support/StoreFixture.h"
#include "Interface/Panel/MenuHolderList.h"
#include "Interface/Panel/MenuMemorySection.h"
#include "Live/Live.h"
#include "Services/LiveReadings/LiveReadingProbe.h"
#include "Store/Overview/LiveGaugeClock.h"
#include "Store/Overview/PanelHolders.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <QVBoxLayout>

using namespace deruzev;
using namespace deruzev::test;
using std::chrono::milliseconds;

namespace {

std::unique_ptr<duruzivoza::LiveReadingSampler> machineSampler(const std::filesystem::path& home) {
    return std::make_unique<duruzivoza::LiveReadingSampler>(
        duruzivoza::LiveReadingProbe::system("/proc", "/sys", home, duruzivoza::VolumeSource::live()));
}

} // namespace

TEST(PanelRealPieces, TheLiveProbesSecondSampleMeasuresProcessorMemoryDiskAndNetwork) {
    duruzivoza::test::TemporaryFolder home;
    LiveGaugeClock clock(machineSampler(home.path()), Timers::live());
    clock.startWatching();
    // The first sample has no rates yet; the second, after the priming pause, has.
    ASSERT_TRUE(runUntil([&] {
        const auto& readings = clock.readings();
        return readings.processor.isMeasured() && readings.network.isMeasured();
    }));
    const auto& readings = clock.readings();
    EXPECT_TRUE(readings.memory.isMeasured());
    EXPECT_TRUE(readings.disk.isMeasured());
    clock.stopWatching();
}

TEST(PanelRealPieces, EndingAChildsHolderFromItsRowEndsIt) {
    Child child(1);
    ASSERT_TRUE(child.ready());
    ChildrenTable table;
    table.pids.insert(child.pid());
    auto parts = quietParts({});
    parts.runningProcesses = table.reader();
    parts.privateMemoryReader = [] { return duruzivoza::Live::processList().privateMemoryReader(); };
    parts.terminate = duruzivoza::Live::terminating();
    CleanerStore store(std::move(parts));
    duruzivoza::test::TemporaryFolder home;
    LiveGaugeClock clock(machineSampler(home.path()), Timers::live());
    FakeTimers timers;
    PanelHolders holders;
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* section = new MenuMemorySection(store, clock, holders, timers, milliseconds(0));
    layout->addWidget(section);
    window.resize(330, 400);
    window.show();
    auto& list = *section->holderList();
    ASSERT_TRUE(runUntil([&] { return list.rowCount() == 1; }));
    ASSERT_EQ(holders.holders().size(), 1u);
    EXPECT_EQ(holders.holders().front().processes.front().pid, child.pid());

    list.pressEnd(0);
    EXPECT_EQ(child.process.state(), QProcess::Running) << "the first press only arms";
    list.pressEnd(0);
    ASSERT_TRUE(child.ended());
    EXPECT_TRUE(runUntil([&] { return list.rowCount() == 0; })) << "the list is read again without it";
}
