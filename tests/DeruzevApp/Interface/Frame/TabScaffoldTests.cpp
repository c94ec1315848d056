#include "DeruzevApp/Interface/FrameFixture.h"
#include "DeruzevApp/Interface/WidgetText.h"
#include "Interface/Design/Components.h"
#include "Interface/Design/FocusOrder.h"
#include "Interface/Frame/TabScaffold.h"
#include "Store/Sessions/CleanupSession.h"
#include "Store/Sessions/ScanSession.h"
#include "Store/Text/RelativeAge.h"
#include "Support/Localization.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace deruzev;
using namespace deruzev::test;
using duruzivoza::L;
using namespace std::chrono_literals;

namespace {

using Rows = std::vector<CleanerStore::Module>;

// A scaffold over fixed rows whose store rescans are written down.
struct Scaffold {
    FrameFixture& fixture;
    std::shared_ptr<Rows> rows;
    std::vector<std::vector<std::string>> rescans;
    int onRescanCalls = 0;
    std::unique_ptr<TabScaffold> view;

    Scaffold(FrameFixture& f, Rows listed, bool withOnRescan = false)
        : fixture(f), rows(std::make_shared<Rows>(std::move(listed))) {
        std::function<void()> onRescan;
        if (withOnRescan) {
            onRescan = [this] { ++onRescanCalls; };
        }
        auto shared = rows;
        view = std::make_unique<TabScaffold>(
            fixture.store, AppTab::cleanup, [shared] { return *shared; }, onRescan, nullptr, new QLabel("content"),
            nullptr, fixture.clock());
        recordRescans(*view, rescans);
    }
};

} // namespace

TEST(TabScaffold, TheActivityLineTellsTheStrongestActivity) {
    const auto at = std::chrono::system_clock::time_point(std::chrono::hours(479999));
    const auto later = at + 5min;
    struct Case {
        const char* name;
        Rows rows;
        std::set<std::string> remeasuring, measuring, queued;
        bool isScanning;
        TabActivity expected;
        const AppearanceColor* tint;
    };
    const Case cases[] = {
        {"re-measured wins over queued",
         {moduleRow("a", ModuleState::ready()), moduleRow("b", ModuleState::ready())},
         {"b"},
         {},
         {"a"},
         false,
         {TabActivity::Scanning{"Title of b"}},
         &Brand::accent()},
        {"first scanning module in list order",
         {moduleRow("a", ModuleState::scanning()), moduleRow("b", ModuleState::scanning())},
         {"b"},
         {"a"},
         {},
         true,
         {TabActivity::Scanning{"Title of a"}},
         &Brand::accent()},
        {"queued by id", {moduleRow("a")}, {}, {}, {"a"}, false, {TabActivity::Queued{}}, &Brand::accent()},
        {"waiting behind a full scan",
         {moduleRow("a", ModuleState::scanning())},
         {},
         {"other"},
         {},
         true,
         {TabActivity::Queued{}},
         &Brand::accent()},
        {"latest measurement",
         {moduleRow("a", ModuleState::ready(), at), moduleRow("b", ModuleState::ready(), later)},
         {},
         {},
         {},
         false,
         {TabActivity::Measured{later}},
         &Brand::ready()},
        {"never measured", {moduleRow("a")}, {}, {}, {}, false, {TabActivity::NotScannedYet{}}, &Brand::ready()},
    };
    for (const auto& c : cases) {
        FrameFixture fixture;
        fixture.store.scan().setIsScanningForTesting(c.isScanning);
        fixture.store.scan().setBookkeepingForTesting(c.remeasuring, c.measuring, c.queued);
        Scaffold scaffold(fixture, c.rows);
        EXPECT_EQ(scaffold.view->activity(), c.expected) << c.name;
        EXPECT_EQ(scaffold.view->activityText(), TabScaffold::activityText(c.expected, fixture.wallStart)) << c.name;
        EXPECT_EQ(TabScaffold::activityTint(c.expected), *c.tint) << c.name;
        ASSERT_NE(scaffold.view->activityChip(), nullptr) << c.name;
    }
}

TEST(TabScaffold, ActivityTextsComeFromTheirKeys) {
    const auto now = std::chrono::system_clock::time_point(std::chrono::hours(480000));
    const auto at = now - 3min;
    EXPECT_EQ(TabScaffold::activityText({TabActivity::Scanning{"Caches"}}, now),
              qtText(L("tab.activity.scanning", std::string("Caches"))));
    EXPECT_EQ(TabScaffold::activityText({TabActivity::Measured{at}}, now),
              qtText(L("tab.activity.measured", RelativeAge::text(at, now))));
    EXPECT_EQ(TabScaffold::activityText({TabActivity::NotScannedYet{}}, now), qtText(L("tab.activity.never")));
    EXPECT_EQ(TabScaffold::activityText({TabActivity::Queued{}}, now), qtText(L("tab.activity.queued")));
}

TEST(TabScaffold, AnEmptyListShowsNoActivityLineAndNeverRescans) {
    FrameFixture fixture;
    fixture.store.scan().setBookkeepingForTesting({}, {}, {"a"});
    Scaffold scaffold(fixture, {});
    EXPECT_EQ(scaffold.view->activityChip(), nullptr);
    EXPECT_EQ(scaffold.view->rescanButton(), nullptr);
    EXPECT_TRUE(scaffold.view->activityText().isEmpty());
    EXPECT_EQ(scaffold.view->activity(), TabActivity{TabActivity::NotScannedYet{}});
    ASSERT_NE(scaffold.view->header(), nullptr);
    EXPECT_TRUE(scaffold.view->header()->trailingRect().isNull());
    scaffold.view->show();
    settle();
    EXPECT_TRUE(scaffold.rescans.empty());
    EXPECT_EQ(scaffold.view->windowTitle(), QStringLiteral("Deruzev"));
}

TEST(TabScaffold, TheMeasuredAgeMovesOnAtTheNextThirtySecondTick) {
    FrameFixture fixture;
    const auto measured = fixture.wallStart - 50s;
    Scaffold scaffold(fixture, {moduleRow("a", ModuleState::ready(), measured)});
    const QString first = qtText(L("tab.activity.measured", RelativeAge::text(measured, fixture.wallStart)));
    const QString second = qtText(L("tab.activity.measured", RelativeAge::text(measured, fixture.wallStart + 30s)));
    ASSERT_NE(first, second); // 50 seconds and 80 seconds read differently
    EXPECT_EQ(scaffold.view->activityText(), first);
    fixture.timers.advanceTo(29s);
    EXPECT_EQ(scaffold.view->activityText(), first);
    fixture.timers.advanceTo(30s);
    EXPECT_EQ(scaffold.view->activityText(), second);
    // The schedule goes on.
    fixture.timers.advanceTo(60s);
    EXPECT_EQ(scaffold.view->activityText(),
              qtText(L("tab.activity.measured", RelativeAge::text(measured, fixture.wallStart + 60s))));
    EXPECT_EQ(fixture.timers.pendingCount(), 1u);
    scaffold.view.reset();
    EXPECT_EQ(fixture.timers.pendingCount(), 0u);
}

TEST(TabScaffold, RescanButtonEnablement) {
    struct Case {
        const char* name;
        bool isScanning;
        CleanupPhase phase;
        std::set<std::string> measuring;
        std::set<std::string> queued;
        bool enabled;
    };
    const Case cases[] = {
        {"idle", false, CleanupPhase{}, {}, {}, true},
        {"a full scan of other modules", true, CleanupPhase{}, {"other"}, {}, false},
        {"this tab's module measured", false, CleanupPhase{}, {"a"}, {}, false},
        {"queued", false, CleanupPhase{}, {}, {"a"}, true},
        {"cleanup running", false, CleanupPhase{CleanupPhase::Running{}}, {}, {}, false},
        {"plan under review", false, CleanupPhase{CleanupPhase::Review{}}, {}, {}, true},
        {"cleanup finished", false, CleanupPhase{CleanupPhase::Finished{}}, {}, {}, true},
    };
    for (const auto& c : cases) {
        FrameFixture fixture;
        Scaffold scaffold(fixture, {moduleRow("a")});
        ASSERT_NE(scaffold.view->rescanButton(), nullptr);
        EXPECT_TRUE(scaffold.view->rescanButton()->isEnabled()) << c.name;
        fixture.store.scan().setIsScanningForTesting(c.isScanning);
        fixture.store.cleanup().setCleanupPhaseForTesting(c.phase);
        fixture.store.scan().setBookkeepingForTesting({}, c.measuring, c.queued);
        EXPECT_EQ(scaffold.view->rescanButton()->isEnabled(), c.enabled) << c.name;
    }
}

TEST(TabScaffold, TheButtonCallsOnRescanInsteadOfTheStore) {
    FrameFixture fixture;
    Scaffold plain(fixture, {moduleRow("a"), moduleRow("b")});
    plain.view->rescanButton()->click();
    ASSERT_EQ(plain.rescans.size(), 1u);
    EXPECT_EQ(plain.rescans[0], (std::vector<std::string>{"a", "b"}));

    Scaffold overview(fixture, {moduleRow("a")}, true);
    overview.view->rescanButton()->click();
    EXPECT_EQ(overview.onRescanCalls, 1);
    EXPECT_TRUE(overview.rescans.empty());
}

TEST(TabScaffold, AutomaticRescanWhenShown) {
    struct Case {
        const char* name;
        Rows rows;
        bool isScanning;
        std::set<std::string> queued;
        bool withOnRescan;
        std::vector<std::vector<std::string>> expected;
    };
    const Case cases[] = {
        {"waiting behind a full scan",
         {moduleRow("a", ModuleState::scanning()), moduleRow("b", ModuleState::ready())},
         true,
         {},
         false,
         {{"a"}}},
        {"queued only: an empty list", {moduleRow("a", ModuleState::ready())}, false, {"a"}, false, {{}}},
        {"with its own rescan: never", {moduleRow("a", ModuleState::scanning())}, true, {}, true, {}},
        {"measured: nothing to do", {moduleRow("a", ModuleState::ready())}, false, {}, false, {}},
    };
    for (const auto& c : cases) {
        FrameFixture fixture;
        fixture.store.scan().setIsScanningForTesting(c.isScanning);
        fixture.store.scan().setBookkeepingForTesting({}, {"other"}, c.queued);
        Scaffold scaffold(fixture, c.rows, c.withOnRescan);
        settle();
        EXPECT_TRUE(scaffold.rescans.empty()) << c.name << ": not before it is shown";
        scaffold.view->show();
        settle();
        EXPECT_EQ(scaffold.rescans, c.expected) << c.name;
        EXPECT_EQ(scaffold.onRescanCalls, 0) << c.name;
    }
}

TEST(TabScaffold, AutomaticRescanRunsAgainOnlyWhenTheModuleListChanges) {
    FrameFixture fixture;
    fixture.store.scan().setIsScanningForTesting(true);
    Scaffold scaffold(fixture, {moduleRow("a", ModuleState::scanning())});
    scaffold.view->show();
    settle();
    ASSERT_EQ(scaffold.rescans.size(), 1u);
    // A change of activity alone does not run it again.
    fixture.store.scan().setBookkeepingForTesting({"a"}, {}, {});
    settle();
    fixture.store.scan().setBookkeepingForTesting({}, {}, {});
    settle();
    EXPECT_EQ(scaffold.rescans.size(), 1u);
    // Another list does.
    *scaffold.rows = {moduleRow("b", ModuleState::scanning())};
    scaffold.view->refresh();
    settle();
    ASSERT_EQ(scaffold.rescans.size(), 2u);
    EXPECT_EQ(scaffold.rescans[1], std::vector<std::string>{"b"});
    // Hidden, a change is not checked; shown again, it is.
    scaffold.view->hide();
    *scaffold.rows = {moduleRow("c", ModuleState::scanning())};
    scaffold.view->refresh();
    settle();
    EXPECT_EQ(scaffold.rescans.size(), 2u);
    scaffold.view->show();
    settle();
    ASSERT_EQ(scaffold.rescans.size(), 3u);
    EXPECT_EQ(scaffold.rescans[2], std::vector<std::string>{"c"});
}

TEST(TabScaffold, TheRealStoreQueuesTheWaitingModule) {
    FrameFixture fixture;
    fixture.store.scan().setModulesForTesting({moduleRow("a", ModuleState::scanning())});
    fixture.store.scan().setIsScanningForTesting(true);
    TabScaffold view(
        fixture.store, AppTab::cleanup, [&] { return fixture.store.scan().modules(); }, {}, nullptr, nullptr, nullptr,
        fixture.clock());
    std::vector<std::set<std::string>> queues;
    QObject::connect(&fixture.store.scan(), &ScanSession::queuedModuleIDsChanged,
                     [&] { queues.push_back(fixture.store.scan().queuedModuleIDs()); });
    view.show();
    ASSERT_TRUE(runUntil([&] { return !queues.empty(); }));
    EXPECT_EQ(queues.front(), std::set<std::string>{"a"});
}

TEST(TabScaffold, NewUserTabReachesTheHeadersRescanButtonBeforeThePage) {
    // The header is made again whenever its activity line moves on; Tab
    // still reaches its rescan button before the page below it.
    FrameFixture fixture;
    auto* page = new QWidget;
    auto* pageLayout = new QVBoxLayout(page);
    auto* first = new QPushButton(QStringLiteral("first"));
    auto* second = new QPushButton(QStringLiteral("second"));
    pageLayout->addWidget(first);
    pageLayout->addWidget(second);
    const auto measured = fixture.wallStart - 50s;
    Rows rows{moduleRow("a", ModuleState::ready(), measured)};
    TabScaffold view(
        fixture.store, AppTab::cleanup, [rows] { return rows; }, {}, nullptr, page, nullptr, fixture.clock());
    auto order = [&] {
        std::vector<QWidget*> tabbed;
        for (QWidget* reached : FocusOrder::reached(&view)) {
            if (reached == view.rescanButton() || reached == first || reached == second) {
                tabbed.push_back(reached);
            }
        }
        return tabbed;
    };
    ASSERT_NE(view.rescanButton(), nullptr);
    EXPECT_EQ(order(), (std::vector<QWidget*>{view.rescanButton(), first, second}));
    const QString before = view.activityText();
    fixture.timers.advanceTo(30s);
    ASSERT_NE(view.activityText(), before) << "the header was made again";
    EXPECT_EQ(order(), (std::vector<QWidget*>{view.rescanButton(), first, second}));
}
