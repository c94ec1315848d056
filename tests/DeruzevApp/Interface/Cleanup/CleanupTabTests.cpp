#include "DeruzevApp/Interface/ModuleFixture.h"
#include "DeruzevApp/Support/EventLoop.h"
#include "Interface/Cleanup/CleanupTabView.h"
#include "Interface/Cleanup/GroupCard.h"
#include "Interface/Cleanup/GroupDetail.h"
#include "Interface/Cleanup/GroupItemsList.h"
#include "Interface/Cleanup/ModuleGroupsList.h"
#include "Interface/Cleanup/ModulePane.h"
#include "Interface/Cleanup/ModuleStateView.h"
#include "Interface/Cleanup/ModuleSummaryStrip.h"
#include "Interface/Design/Components.h"
#include "Interface/Frame/CleanupBar.h"
#include "Interface/Frame/FocusScrollView.h"
#include "Interface/Frame/RunningCount.h"
#include "Interface/Frame/ScanFootnotes.h"
#include "Interface/Frame/ScanPlaceholder.h"
#include "Interface/Frame/SideDetailLayout.h"
#include "Interface/Motion/MotionPreference.h"
#include "Interface/Rows/ClamAVSection.h"
#include "Interface/Rows/ModuleBlock.h"
#include "Interface/Window/DetailScreens.h"
#include "Store/Sessions/CleanupSession.h"
#include "Store/Sessions/ScanSession.h"
#include "Store/Sessions/SelectionSession.h"
#include "Support/Localization.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QKeyEvent>
#include <QVBoxLayout>

using namespace deruzev;
using namespace deruzev::test;
using duruzivoza::L;
using duruzivoza::ResourceDimension;
using duruzivoza::RiskTier;

namespace {

using Reference = CleanupTabView::Reference;

std::unique_ptr<CleanupTabView> tab(ModuleFixture& fixture) {
    return std::make_unique<CleanupTabView>(
        fixture.store, fixture.windowState, [] {}, ActivityClock(fixture.timers), fixture.timers,
        std::make_shared<QuietReveal>());
}

// A ready disk module with one selectable item in each of the given groups.
CleanerStore::Module readyModule(const std::string& id, const std::vector<std::string>& groups) {
    std::vector<duruzivoza::CleanupItem> items;
    for (const auto& group : groups) {
        items.push_back(groupItem(id + "." + group + ".item", group, RiskTier::on, 1000));
    }
    return dimensionRow(id, ResourceDimension::disk, ModuleState::ready(), items);
}

} // namespace

TEST(CleanupTabView, BeforeAScanOnlyThePlaceholderAndADisabledBar) {
    ModuleFixture fixture;
    // A module of another tab does not count.
    fixture.store.scan().setModulesForTesting({readyModule("memory", {"g"})});
    auto view = tab(fixture);
    auto* placeholder = qobject_cast<ScanPlaceholder*>(view->scaffold()->content());
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(placeholder->restingSymbolName(), "sparkles");
    EXPECT_EQ(view->detailLayout(), nullptr);
    EXPECT_FALSE(view->bar()->button()->isEnabled());
    // The first module listed replaces it with the blocks, in the tab's order.
    fixture.store.scan().setModulesForTesting({readyModule("docker", {"d"}), readyModule("cache", {"c"})});
    ASSERT_NE(view->detailLayout(), nullptr);
    EXPECT_EQ(view->scaffold()->content(), view->detailLayout());
    std::vector<std::string> shown;
    for (auto* block : view->blocks()) {
        shown.push_back(block->moduleID());
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"cache", "docker"}));
    fixture.store.scan().setModulesForTesting({});
    EXPECT_NE(qobject_cast<ScanPlaceholder*>(view->scaffold()->content()), nullptr);
}

TEST(CleanupTabView, TheBarNeedsAReadyModuleAndNoRunningCleanup) {
    struct Case {
        const char* name;
        std::vector<ModuleState> states;
        CleanupPhase phase;
        bool enabled;
    };
    const Case cases[] = {
        {"one ready", {ModuleState::ready(), ModuleState::scanning()}, CleanupPhase{}, true},
        {"all scanning", {ModuleState::scanning(), ModuleState::scanning()}, CleanupPhase{}, false},
        {"blocked and stopped", {ModuleState::stopped(), ModuleState::unavailable("r")}, CleanupPhase{}, false},
        {"ready while running",
         {ModuleState::ready(), ModuleState::ready()},
         CleanupPhase{CleanupPhase::Running{}},
         false},
        {"ready after a run",
         {ModuleState::ready(), ModuleState::ready()},
         CleanupPhase{CleanupPhase::Finished{}},
         true},
    };
    for (const auto& c : cases) {
        ModuleFixture fixture;
        auto cache = readyModule("cache", {"c"});
        auto docker = readyModule("docker", {"d"});
        cache.state = c.states[0];
        docker.state = c.states[1];
        fixture.store.scan().setModulesForTesting({cache, docker});
        fixture.store.selection().setSelectedItemIDsForTesting({"cache.c.item", "docker.d.item"});
        fixture.store.cleanup().setCleanupPhaseForTesting(c.phase);
        auto view = tab(fixture);
        EXPECT_EQ(view->bar()->button()->isEnabled(), c.enabled) << c.name;
        EXPECT_EQ(view->bar()->countText(), QString::fromStdString(L("ui.selected_count", 2LL, 2LL))) << c.name;
    }
}

TEST(CleanupTabView, TheBarPlansTheSelectionOfTheTabsReadyModules) {
    ModuleFixture fixture;
    fixture.store.scan().setModulesForTesting(
        {readyModule("cache", {"c"}), readyModule("docker", {"d"}), readyModule("large-and-duplicate", {"l"})});
    fixture.store.selection().setSelectedItemIDsForTesting({"cache.c.item", "large-and-duplicate.l.item"});
    auto view = tab(fixture);
    view->bar()->button()->click();
    const auto* review = std::get_if<CleanupPhase::Review>(&fixture.store.cleanup().cleanupPhase().value);
    ASSERT_NE(review, nullptr);
    std::vector<std::string> planned;
    for (const auto& item : fixture.store.cleanup().plannedItems()) {
        planned.push_back(item.id);
    }
    // The whole scope of the tab's modules, nothing of another tab.
    EXPECT_EQ(planned, (std::vector<std::string>{"cache.c.item", "docker.d.item"}));
}

TEST(CleanupTabView, AFocusOnOneOfItsGroupsOpensTheDetail) {
    struct Case {
        const char* name;
        ScreenFocus focus;
        std::optional<Reference> detail;
    };
    const Case cases[] = {
        {"a cache group", {"cache", "cache.group.a"}, Reference{"cache", "cache.group.a"}},
        {"a module of another tab", {"memory", "g"}, std::nullopt},
        {"a module without a group", {"cache", std::nullopt}, std::nullopt},
        {"no module", {std::nullopt, std::nullopt}, std::nullopt},
    };
    for (const auto& c : cases) {
        for (const bool beforeAppearing : {true, false}) {
            ModuleFixture fixture;
            fixture.store.scan().setModulesForTesting(
                {readyModule("cache", {"cache.group.a"}), readyModule("memory", {"g"})});
            std::unique_ptr<CleanupTabView> view;
            if (beforeAppearing) {
                fixture.windowState.setFocus(c.focus);
                view = tab(fixture);
            } else {
                view = tab(fixture);
                fixture.windowState.setFocus(c.focus);
            }
            EXPECT_EQ(view->detail(), c.detail) << c.name;
            EXPECT_EQ(view->detailLayout()->isOpen(), c.detail.has_value()) << c.name;
        }
    }
}

TEST(CleanupTabView, CardsOpenSwitchAndCloseTheDetail) {
    ModuleFixture fixture;
    // The same group id in two modules names two groups.
    fixture.store.scan().setModulesForTesting(
        {readyModule("cache", {"shared", "other"}), readyModule("user-junk", {"shared"})});
    auto view = tab(fixture);
    auto* cacheList = qobject_cast<ModuleGroupsList*>(view->block("cache")->groupCards());
    auto* shared = qobject_cast<GroupCard*>(cacheList->card("shared"));
    auto* other = qobject_cast<GroupCard*>(cacheList->card("other"));
    auto* junk = qobject_cast<GroupCard*>(
        qobject_cast<ModuleGroupsList*>(view->block("user-junk")->groupCards())->card("shared"));
    ASSERT_TRUE(shared && other && junk);
    shared->headerButton()->click();
    EXPECT_EQ(view->detail(), (Reference{"cache", "shared"}));
    EXPECT_TRUE(view->detailLayout()->isOpen());
    other->headerButton()->click();
    EXPECT_EQ(view->detail(), (Reference{"cache", "other"}));
    junk->headerButton()->click();
    EXPECT_EQ(view->detail(), (Reference{"user-junk", "shared"}));
    ASSERT_TRUE(view->shownGroup());
    EXPECT_EQ(view->shownGroup()->first.id, "user-junk");
    junk->headerButton()->click();
    EXPECT_FALSE(view->detail());
    EXPECT_FALSE(view->detailLayout()->isOpen());
    // Escape closes it as well.
    shared->headerButton()->click();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(view.get(), &escape);
    EXPECT_FALSE(view->detail());
}

TEST(CleanupTabView, ARescanWithoutTheShownGroupClosesTheDetail) {
    ModuleFixture fixture;
    fixture.store.scan().setModulesForTesting({readyModule("cache", {"a", "b"})});
    auto view = tab(fixture);
    view->toggle({"cache", "a"});
    ASSERT_TRUE(view->detailLayout()->isOpen());
    // A rescan that keeps the group keeps the panel.
    fixture.store.scan().setModulesForTesting({readyModule("cache", {"a"})});
    EXPECT_TRUE(view->detailLayout()->isOpen());
    fixture.store.scan().setModulesForTesting({readyModule("cache", {"b"})});
    EXPECT_FALSE(view->detail());
    EXPECT_FALSE(view->detailLayout()->isOpen());
    // A reference to a group not found yet stays set and opens once a result holds it.
    view->toggle({"cache", "later"});
    EXPECT_FALSE(view->detailLayout()->isOpen());
    EXPECT_TRUE(view->detail());
    fixture.store.scan().setModulesForTesting({readyModule("cache", {"b", "later"})});
    EXPECT_TRUE(view->detailLayout()->isOpen());
}

TEST(CleanupTabView, ThePanelLeavesTheColumnAtMost440Points) {
    struct Case {
        double width;
        double panel;
        double column;
    };
    for (const auto& c : {Case{960, 508, 440}, Case{800, 400, 388}, Case{1400, 948, 440}}) {
        EXPECT_DOUBLE_EQ(CleanupTabView::detailWidth(c.width), c.panel) << c.width;
        ModuleFixture fixture;
        fixture.store.scan().setModulesForTesting({readyModule("cache", {"a"})});
        auto view = tab(fixture);
        view->show();
        settle();
        view->toggle({"cache", "a"});
        view->detailLayout()->resize(static_cast<int>(c.width), 600);
        EXPECT_DOUBLE_EQ(view->detailLayout()->panelWidth(), c.panel) << c.width;
        EXPECT_DOUBLE_EQ(view->detailLayout()->mainWidth(), c.column) << c.width;
    }
}

TEST(CleanupTabView, TheFootnotesListOnlyTheTabsModules) {
    ModuleFixture fixture;
    fixture.store.scan().setModulesForTesting(
        {dimensionRow("cache", ResourceDimension::disk, ModuleState::stopped()),
         dimensionRow("memory", ResourceDimension::memory, ModuleState::stopped())});
    auto view = tab(fixture);
    ASSERT_NE(view->footnotes(), nullptr);
    ASSERT_EQ(view->footnotes()->lineTexts().size(), 1u);
    EXPECT_TRUE(view->footnotes()->lineTexts()[0].startsWith("Title of cache"));
}

TEST(DetailScreens, TheCleanupTabIsItsOwnView) {
    ModuleFixture fixture;
    const DetailScreenParts parts{&fixture.store, &fixture.windowState, [] {}, ActivityClock(fixture.timers),
                                  std::make_shared<QuietReveal>()};
    std::unique_ptr<QWidget> screen(makeDetailScreen(SidebarSelection::ofTab(AppTab::cleanup), parts));
    EXPECT_NE(qobject_cast<CleanupTabView*>(screen.get()), nullptr);
}

TEST(ModulePane, TheFocusedGroupIsTheFocusOfThisModuleOnly) {
    struct Case {
        const char* name;
        std::optional<ScreenFocus> focus;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"no focus", std::nullopt, std::nullopt},
        {"no module", ScreenFocus{std::nullopt, std::string("g")}, std::nullopt},
        {"another module", ScreenFocus{std::string("user-junk"), std::string("g")}, std::nullopt},
        {"this module without a group", ScreenFocus{std::string("cache"), std::nullopt}, std::nullopt},
        {"this module and a group", ScreenFocus{std::string("cache"), std::string("g")}, std::string("g")},
    };
    for (const auto& c : cases) {
        ModuleFixture fixture;
        fixture.store.scan().setModulesForTesting({readyModule("cache", {"g"})});
        ModulePane pane(
            fixture.store, fixture.windowState, "cache", [] {}, std::make_shared<QuietReveal>(), Timers::live());
        fixture.windowState.setFocus(c.focus);
        EXPECT_EQ(pane.focusedGroupID(), c.expected) << c.name;
    }
}

TEST(ModulePane, StacksTheStripTheSignatureScanForSecurityTheGroupsAndTheFootnotes) {
    for (const auto& [id, dimension] : {std::pair{std::string("security"), ResourceDimension::security},
                                        std::pair{std::string("startup"), ResourceDimension::startup},
                                        std::pair{std::string("cache"), ResourceDimension::disk}}) {
        ModuleFixture fixture;
        fixture.store.scan().setModulesForTesting({dimensionRow(id, dimension)});
        ModulePane pane(
            fixture.store, fixture.windowState, id, [] {}, std::make_shared<QuietReveal>(), Timers::live());
        auto* column = qobject_cast<QVBoxLayout*>(pane.scrollView()->content()->layout());
        ASSERT_NE(column, nullptr) << id;
        const int strip = column->indexOf(pane.summaryStrip());
        const int groups = column->indexOf(pane.groupsList());
        const int notes = column->indexOf(pane.footnotes());
        EXPECT_LT(strip, groups) << id;
        EXPECT_LT(groups, notes) << id;
        if (id == "security") {
            ASSERT_NE(pane.signatureScan(), nullptr);
            const int scan = column->indexOf(pane.signatureScan());
            EXPECT_LT(strip, scan);
            EXPECT_LT(scan, groups);
        } else {
            EXPECT_EQ(pane.signatureScan(), nullptr) << id;
            EXPECT_TRUE(pane.findChildren<ClamAVSection*>().isEmpty()) << id;
        }
        // An empty module shows the full state view.
        ASSERT_NE(pane.groupsList()->stateView(), nullptr) << id;
        EXPECT_EQ(pane.groupsList()->stateView()->title(), QString::fromStdString(L("module.empty.title"))) << id;
    }
}

TEST(CleanupScreens, EveryFocusableControlHasAnAccessibleName) {
    ModuleFixture fixture;
    fixture.installDockerApplication();
    auto cache = readyModule("cache", {"cache.group.a"});
    cache.items.push_back(groupItem("note", "cache.group.n", RiskTier::info, 10));
    cache.failures = {{"f", "Part", "Detail"}};
    fixture.store.scan().setModulesForTesting(
        {cache, dimensionRow("docker", ResourceDimension::disk, ModuleState::unavailable("Not running")),
         dimensionRow("user-junk", ResourceDimension::disk, ModuleState::needsPermission("Home")),
         dimensionRow("startup", ResourceDimension::startup)});
    auto report = duruzivoza::AccessReport::clear();
    report.obstacles.push_back({});
    fixture.store.scan().setAccessReportForTesting(report);
    auto view = tab(fixture);
    view->toggle({"cache", "cache.group.a"});
    view->resize(960, 700);
    view->show();
    settle();
    ModulePane pane(
        fixture.store, fixture.windowState, "docker", [] {}, std::make_shared<QuietReveal>(), Timers::live());
    pane.show();
    std::vector<QWidget*> roots{view.get(), &pane};
    for (auto* root : roots) {
        int checked = 0;
        for (auto* widget : root->findChildren<QWidget*>()) {
            if (widget->focusPolicy() == Qt::NoFocus || !widget->isVisibleTo(root) || widget->inherits("QScrollBar")) {
                continue;
            }
            ++checked;
            auto* accessible = QAccessible::queryAccessibleInterface(widget);
            ASSERT_NE(accessible, nullptr);
            EXPECT_FALSE(accessible->text(QAccessible::Name).trimmed().isEmpty())
                << widget->metaObject()->className() << " " << widget->objectName().toStdString();
        }
        EXPECT_GT(checked, 0);
    }
}

TEST(CleanupTabView, TheScrollViewFindsTheFocusedModuleAndGroup) {
    struct Case {
        ScreenFocus focus;
        std::string anchor;
    };
    const Case cases[] = {{{"docker", std::nullopt}, "docker"},
                          {{"docker", "docker.group.d"}, "docker/docker.group.d"}};
    for (const auto& c : cases) {
        ModuleFixture fixture;
        fixture.store.scan().setModulesForTesting(
            {readyModule("cache", {"cache.group.c"}), readyModule("docker", {"docker.group.d"})});
        auto view = tab(fixture);
        view->resize(960, 700);
        view->show();
        settle();
        fixture.windowState.setFocus(c.focus);
        ASSERT_TRUE(runUntil([&] { return !fixture.windowState.focus().has_value(); }, std::chrono::seconds(5)));
        EXPECT_EQ(view->scrollView()->lastAnchor(), c.anchor);
        EXPECT_TRUE(view->scrollView()->lastAnchorFound()) << c.anchor;
    }
}

// The tab hands its timers down to what it makes: a module block's running
// count and the panel's item list move on them, not on any clock of their own.
TEST(CleanupTabView, ItsBlocksAndItsPanelMoveOnTheTabsTimers) {
    MotionPreferenceScope motion(false);
    ModuleFixture fixture;
    auto scanning = dimensionRow("cache", ResourceDimension::disk, ModuleState::scanning());
    scanning.partialItemCount = 10;
    auto warned = groupItem("user-junk.a.item", "a", RiskTier::on, 1000);
    warned.warning = "Read again by its program at every start.";
    const auto ready = dimensionRow("user-junk", ResourceDimension::disk, ModuleState::ready(), {warned});
    fixture.store.scan().setModulesForTesting({scanning, ready});
    auto view = tab(fixture);
    view->resize(960, 700);
    view->show();
    settle();

    // The panel slides in on the tab's timers before its list is there.
    view->toggle({"user-junk", "a"});
    const auto opened = std::chrono::milliseconds(1000);
    fixture.timers.advanceTo(opened);
    settle();
    ASSERT_TRUE(view->detailLayout()->hasPanelArrived());
    auto* detail = qobject_cast<GroupDetail*>(view->detailLayout()->detailContent());
    ASSERT_NE(detail, nullptr);
    auto* items = detail->list()->model();

    scanning.partialItemCount = 110;
    fixture.store.scan().setModulesForTesting({scanning, ready});
    auto* count = view->block("cache")->runningCount();
    ASSERT_TRUE(count->isCounting());
    items->setShowingDetail(0, true);
    const auto half = [&](const Motion& movement) {
        return opened + std::chrono::milliseconds(movement.durationMilliseconds / 2);
    };
    fixture.timers.advanceTo(half(Brand::snap()));
    EXPECT_GT(items->detailTurn(0), 0);
    EXPECT_LT(items->detailTurn(0), 1);
    fixture.timers.advanceTo(half(Brand::settle()));
    EXPECT_GT(count->shownCount(), 10);
    EXPECT_LT(count->shownCount(), 110);
    fixture.timers.advanceTo(opened + std::chrono::milliseconds(Brand::settle().durationMilliseconds));
    EXPECT_EQ(items->detailTurn(0), 1);
    EXPECT_EQ(count->shownCount(), 110);
    EXPECT_FALSE(count->isCounting());
}
