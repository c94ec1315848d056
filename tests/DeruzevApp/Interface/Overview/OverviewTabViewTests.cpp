// The overview tab as a whole: its seven sections, its rescan and the index
// refresh at every show.
#include "DeruzevApp/Interface/FakeTimers.h"
#include "DeruzevApp/Interface/PanelFixture.h"
#include "DeruzevApp/Interface/WidgetText.h"
#include "DeruzevApp/Store/Network/NetworkModelFixture.h"
#include "DeruzevApp/Support/EventLoop.h"
#include "DeruzevApp/Support/FakeCleaner.h"
#include "DeruzevApp/Support/StoreFixture.h"
#include "Interface/Frame/FocusScrollView.h"
#include "Interface/Frame/ScanFootnotes.h"
#include "Interface/Overview/OverviewFlow.h"
#include "Interface/Overview/OverviewGauges.h"
#include "Interface/Overview/OverviewTabView.h"
#include "Store/Applications/InstalledApplicationIndex.h"
#include "Store/Modules/ScanModule.h"
#include "Store/Sessions/CleanupSession.h"
#include "Store/Sessions/ScanSession.h"
#include "Store/Settings/Preferences.h"
#include "Store/Settings/UserDefaults.h"
#include "Support/Localization.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLayout>
#include <atomic>

using namespace deruzev;
using namespace deruzev::test;

namespace {

struct OverviewFixture {
    duruzivoza::test::TemporaryFolder folder;
    FakeTimers timers;
    UserDefaults defaults{folder / "settings"};
    Preferences preferences{defaults};
    WindowState windowState{defaults};
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
    std::shared_ptr<Lanes> lanes = std::make_shared<Lanes>();
    CleanerStore store{quietParts([gate = gate, lanes = lanes] {
        auto cleaner = std::make_unique<FakeCleaner>();
        cleaner->moduleID = "cache";
        cleaner->gate = gate;
        cleaner->lanes = lanes;
        CleanerStore::CleanerList list;
        list.push_back(std::move(cleaner));
        return list;
    })};
    std::shared_ptr<PanelSources> sources = std::make_shared<PanelSources>();
    LiveGaugeClock clock{panelSampler(sources), std::chrono::seconds(1), std::chrono::milliseconds(250), timers,
                         [](std::function<void()> job) { job(); }};
    NetworkModelFixture network{exampleOwners()};

    std::unique_ptr<OverviewTabView> make(InstalledApplicationIndex* index = nullptr) {
        OverviewTabView::Parts parts{.clock = ActivityClock(timers)};
        parts.store = &store;
        parts.windowState = &windowState;
        parts.preferences = &preferences;
        parts.onOpenAccess = [] {};
        parts.gauges = &clock;
        parts.network = &network.model;
        parts.index = index;
        auto view = std::make_unique<OverviewTabView>(std::move(parts));
        view->resize(900, 1200);
        return view;
    }

    ~OverviewFixture() { gate->open(); }
};

int startedScans(Lanes& lanes) { return static_cast<int>(lanes.startedIDs().size()); }

} // namespace

TEST(OverviewTabView, SevenSectionsInOrderBeforeAnyScan) {
    OverviewFixture f;
    f.preferences.setEnabled(false, ScanModule::docker);
    auto view = f.make();
    view->show();
    settle();
    const auto sections = view->sections();
    ASSERT_EQ(sections.size(), 7u);
    EXPECT_EQ(sections[2], static_cast<QWidget*>(view->gauges()));
    EXPECT_EQ(sections[3], static_cast<QWidget*>(view->flow()));
    auto* layout = view->scrollView()->content()->layout();
    for (std::size_t index = 1; index < sections.size(); ++index) {
        EXPECT_LT(layout->indexOf(sections[index - 1]), layout->indexOf(sections[index])) << index;
    }
    const auto margins = layout->contentsMargins();
    EXPECT_EQ(margins,
              QMargins(OverviewTabView::sideMargin, 0, OverviewTabView::sideMargin, OverviewTabView::bottomMargin));
    EXPECT_EQ(layout->spacing(), OverviewTabView::spacing);
    EXPECT_FALSE(view->gauges()->isHidden());
    EXPECT_FALSE(view->flow()->isHidden());
    // The footnotes tell of the switched-off module before any scan.
    ASSERT_FALSE(view->footnotes()->isHidden());
    EXPECT_EQ(view->footnotes()->lineTexts().front(),
              qtText(duruzivoza::L("ui.module_disabled", ScanModules::title(ScanModule::docker))));
    EXPECT_EQ(startedScans(*f.lanes), 0) << "showing scans nothing";
    EXPECT_EQ(f.clock.watchers(), 1) << "the gauge row watches while seen";
}

TEST(OverviewTabView, TheRescanIsAFullRefreshThatJoinsARunningScanAndWaitsOutACleanup) {
    OverviewFixture f;
    // A module from an earlier scan gives the frame its rescan button.
    CleanerStore::Module cache;
    cache.id = "cache";
    cache.title = "Title of cache";
    cache.state = ModuleState::ready();
    f.store.scan().setModulesForTesting({cache});
    auto view = f.make();
    view->show();
    settle();
    const auto rescan = [&] { return view->scaffold()->rescanButton(); };
    ASSERT_NE(rescan(), nullptr);
    EXPECT_TRUE(rescan()->isEnabled());
    rescan()->click();
    ASSERT_TRUE(runUntil([&] { return startedScans(*f.lanes) == 1; }));
    ASSERT_TRUE(runUntil([&] { return f.store.scan().isScanning() && rescan() && !rescan()->isEnabled(); }));
    // A refresh asked for elsewhere meanwhile (the menu command) joins the scan.
    view->rescan();
    f.store.scan().startRefresh();
    settle();
    f.gate->open();
    ASSERT_TRUE(runUntil([&] { return !f.store.scan().isScanning() && f.store.scan().hasScanned(); }));
    EXPECT_EQ(startedScans(*f.lanes), 1);
    ASSERT_TRUE(runUntil([&] { return rescan() && rescan()->isEnabled(); }));

    f.store.cleanup().setCleanupPhaseForTesting(CleanupPhase{CleanupPhase::Running{}});
    settle();
    ASSERT_NE(rescan(), nullptr);
    EXPECT_FALSE(rescan()->isEnabled());
    f.store.cleanup().setCleanupPhaseForTesting(CleanupPhase{CleanupPhase::Idle{}});
    settle();
    EXPECT_TRUE(rescan()->isEnabled());
}

TEST(OverviewTabView, AsksTheIndexToRefreshAtEveryShowAndForgetsAnAnswerAfterItIsGone) {
    OverviewFixture f;
    const auto applications = f.folder / "Applications";
    std::filesystem::create_directories(applications);
    std::atomic<int> reads{0};
    auto blocked = std::make_shared<std::atomic<bool>>(false);
    auto heldGate = std::make_shared<Gate>();
    InstalledApplicationIndex::Parts parts;
    parts.scan = [&reads, blocked, heldGate](const std::vector<std::filesystem::path>&) {
        ++reads;
        if (*blocked) {
            heldGate->pass(std::stop_token());
        }
        return std::vector<duruzivoza::ApplicationBundle>{};
    };
    parts.measure = [](const std::filesystem::path&, std::stop_token) { return std::int64_t{0}; };
    parts.installedDate = [](const std::filesystem::path&) {
        return std::optional<InstalledApplicationIndex::Clock::time_point>();
    };
    InstalledApplicationIndex index({applications}, parts);

    auto view = f.make(&index);
    view->show();
    EXPECT_EQ(view->indexRefreshes(), 1);
    ASSERT_TRUE(runUntil([&] { return !view->isRefreshingIndex(); }));
    EXPECT_EQ(reads.load(), 1);
    // Back on the tab: asked again; the folders did not change, nothing is read.
    view->hide();
    view->show();
    EXPECT_EQ(view->indexRefreshes(), 2);
    ASSERT_TRUE(runUntil([&] { return !view->isRefreshingIndex(); }));
    EXPECT_EQ(reads.load(), 1);
    // A changed folder is read again at the next show.
    std::filesystem::create_directories(applications / "Utilities");
    view->hide();
    view->show();
    ASSERT_TRUE(runUntil([&] { return !view->isRefreshingIndex(); }));
    EXPECT_EQ(reads.load(), 2);

    // Gone before the read returns: the read runs on, its answer finds no view.
    std::filesystem::create_directories(applications / "Games");
    *blocked = true;
    view->hide();
    view->show();
    EXPECT_TRUE(view->isRefreshingIndex());
    ASSERT_TRUE(runUntil([&] { return reads.load() == 3; }));
    view.reset();
    heldGate->open();
    ASSERT_TRUE(runUntil([&] { return !index.isReading(); }));
    settle();
}
