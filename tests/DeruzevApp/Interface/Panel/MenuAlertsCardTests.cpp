#include "DeruzevApp/Interface/PanelFixture.h"
#include "DeruzevApp/Store/Shell/FakeUpdaterControls.h"
#include "Interface/Panel/MenuAlertsCard.h"
#include "Store/Overview/PanelHolders.h"
#include "Store/Sessions/MemoryControls.h"
#include "Store/Sessions/ScanSession.h"
#include "Store/Shell/AppUpdater.h"
#include "Support/Localization.h"

#include <gtest/gtest.h>

#include <QtTest/QTest>

using namespace deruzev;
using namespace deruzev::test;
using namespace std::chrono_literals;
using duruzivoza::L;
using duruzivoza::RiskTier;
using Severity = PanelAlert::Severity;

namespace {

struct AlertsFixture {
    PanelFixture f;
    std::shared_ptr<FakeUpdaterControls::State> updates = std::make_shared<FakeUpdaterControls::State>();
    AppUpdater updater{std::make_unique<FakeUpdaterControls>(updates)};
    PanelHolders holders;
    MenuAlertsCard card{*f.store, f.clock, holders, f.windowState, updater, f.show()};

    AlertsFixture() { card.resize(330, card.heightForWidth(330)); }

    std::optional<std::size_t> rowOf(const std::string& id) const {
        for (std::size_t row = 0; row < card.alerts().size(); ++row) {
            if (card.alerts()[row].id == id) {
                return row;
            }
        }
        return std::nullopt;
    }
    // One sample of the clock, kept while the test runs.
    void sample() {
        f.clock.startWatching();
        settle();
    }
};

duruzivoza::CleanupItem server(std::string id, RiskTier risk, std::string group) {
    auto made = item(std::move(id), risk, 0, duruzivoza::RemovalMethod::signal(1, 1));
    made.groupID = std::move(group);
    return made;
}

CleanerStore::Module moduleWith(std::string id, std::vector<duruzivoza::CleanupItem> items) {
    CleanerStore::Module row;
    row.id = std::move(id);
    row.title = row.id;
    row.state = ModuleState::ready();
    row.items = std::move(items);
    return row;
}

} // namespace

TEST(MenuAlertsCard, WithNothingToSayShowsTheAllClearLine) {
    AlertsFixture a;
    EXPECT_TRUE(a.card.alerts().empty());
    EXPECT_FALSE(a.card.headingTint());
    EXPECT_EQ(a.card.accessibleName(), QString::fromStdString(L("alert.none")));
    EXPECT_EQ(a.card.focusPolicy(), Qt::NoFocus);
    EXPECT_GT(a.card.heightForWidth(330), 2 * MenuAlertsCard::padding);
}

TEST(MenuAlertsCard, TheHeadingTakesTheTintOfTheMostSevereAlert) {
    AlertsFixture a;
    a.f.store->scan().setAccessReportForTesting([] {
        duruzivoza::AccessReport report;
        report.obstacles.push_back({});
        report.unreadableFileCount = 7;
        return report;
    }());
    ASSERT_EQ(a.card.alerts().size(), 1u);
    EXPECT_EQ(a.card.inputs().unreadableFiles, 7);
    EXPECT_EQ(a.card.headingTint(), Brand::neutralTint());

    a.f.helper->stateAnswer = FakePrivilegedHelper::State::needsApproval;
    a.f.store->memory().refreshHelperState();
    EXPECT_EQ(a.card.headingTint(), Brand::attention());

    a.f.sources->pressure = duruzivoza::MemoryPressure::critical;
    a.sample();
    ASSERT_TRUE(a.rowOf("memory"));
    EXPECT_EQ(*a.rowOf("memory"), 0u);
    EXPECT_EQ(a.card.headingTint(), Brand::danger());
    EXPECT_EQ(MenuAlertsCard::tint(Severity::warning), Brand::attention());
    a.f.clock.stopWatching();
}

TEST(MenuAlertsCard, ForgottenServersAreTheOffItemsOfTheDevServersModule) {
    AlertsFixture a;
    EXPECT_EQ(a.card.inputs().forgottenProcesses, 0);
    a.f.store->scan().setModulesForTesting(
        {moduleWith("cache", {server("c", RiskTier::off, "elsewhere")}),
         moduleWith("dev-servers", {server("a", RiskTier::on, "g.on"), server("b", RiskTier::off, "g.first"),
                                    server("d", RiskTier::off, "g.second")})});
    const auto in = a.card.inputs();
    EXPECT_EQ(in.forgottenProcesses, 2);
    EXPECT_EQ(in.forgottenGroupID, "g.first");
    ASSERT_TRUE(a.rowOf("servers"));
    EXPECT_TRUE(a.card.showsChevron(*a.rowOf("servers")));

    // Its action opens the module at that group and brings the window forward.
    a.card.press(*a.rowOf("servers"));
    EXPECT_EQ(a.f.shows, 1);
    ASSERT_TRUE(a.f.windowState.focus());
    EXPECT_EQ(a.f.windowState.focus()->moduleID, "dev-servers");
    EXPECT_EQ(a.f.windowState.focus()->groupID, "g.first");
}

TEST(MenuAlertsCard, OpeningAScreenClearsAnyPendingFocus) {
    AlertsFixture a;
    a.f.windowState.setFocus(ScreenFocus{std::string("cache"), std::nullopt});
    duruzivoza::AccessReport report;
    report.obstacles.push_back({});
    report.unreadableFileCount = 3;
    a.f.store->scan().setAccessReportForTesting(report);
    ASSERT_TRUE(a.rowOf("access"));
    a.card.press(*a.rowOf("access"));
    EXPECT_FALSE(a.f.windowState.focus());
    EXPECT_EQ(a.f.shows, 1);
}

TEST(MenuAlertsCard, AWaitingUpdateStartsTheUpdaterAndChecks) {
    AlertsFixture a;
    a.updater.updateWillShow("2.0", false);
    ASSERT_TRUE(a.rowOf("update"));
    a.card.press(*a.rowOf("update"));
    EXPECT_EQ(a.updates->starts, 1);
    EXPECT_EQ(a.updates->checksAsked, 1);
    EXPECT_FALSE(a.updates->checkedBeforeStart);
}

TEST(MenuAlertsCard, TabReachesEveryRowAndSpacePressesIt) {
    AlertsFixture a;
    a.f.helper->stateAnswer = FakePrivilegedHelper::State::needsApproval;
    a.f.store->memory().refreshHelperState();
    a.updater.updateWillShow("2.0", false);
    ASSERT_EQ(a.card.alerts().size(), 2u);
    QWidget window;
    a.card.setParent(&window);
    auto* after = new QWidget(&window);
    after->setFocusPolicy(Qt::StrongFocus);
    window.show();
    QApplication::setActiveWindow(&window);
    a.card.setFocus(Qt::TabFocusReason);
    EXPECT_EQ(a.card.focusedRow(), 0u);
    EXPECT_EQ(a.card.accessibleName(), a.card.rowText(0));
    QTest::keyClick(&a.card, Qt::Key_Tab);
    EXPECT_EQ(a.card.focusedRow(), 1u);
    QTest::keyClick(&a.card, Qt::Key_Space);
    EXPECT_EQ(a.updates->checksAsked, 1);
    QTest::keyClick(&a.card, Qt::Key_Tab);
    EXPECT_TRUE(after->hasFocus());
    a.card.setParent(nullptr);
}
