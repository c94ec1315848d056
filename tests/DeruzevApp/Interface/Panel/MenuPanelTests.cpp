// The menu-bar panel's content and its cleanup flow over the real store:
// the status and clean tables, the routine, the flow's compact review and
// result, a confirm shared with the sheet, the layout at 330 points, and
// where the panel window opens.
#include "DeruzevApp/Interface/LayoutLanguages.h"
#include "DeruzevApp/Interface/ModuleFixture.h"
#include "DeruzevApp/Interface/WidgetText.h"
#include "DeruzevApp/Support/EventLoop.h"
#include "DeruzevApp/Support/FakeCleaner.h"
#include "DeruzevApp/Support/StoreFixture.h"
#include "Interface/Cleanup/CleanupSheet.h"
#include "Interface/Cleanup/OpenTrashButton.h"
#include "Interface/Cleanup/PlanReviewView.h"
#include "Interface/Cleanup/RemovalMethodPicker.h"
#include "Interface/Cleanup/TypedConfirmationField.h"
#include "Interface/Frame/FileReveal.h"
#include "Interface/Panel/MenuContentView.h"
#include "Interface/Panel/PanelCleanupFlow.h"
#include "Interface/Readings/DiskRing.h"
#include "Store/Sessions/CleanupSession.h"
#include "Store/Sessions/LastScan.h"
#include "Store/Sessions/ScanSession.h"
#include "Store/Sessions/SelectionSession.h"
#include "Store/Sessions/VolumeSession.h"
#include "Store/Settings/Preferences.h"
#include "Store/Shell/AppUpdater.h"
#include "Store/Shell/MainWindowPresenter.h"
#include "Store/Shell/PanelAnchor.h"
#include "Store/Text/RelativeAge.h"
#include "Store/Text/StoreTexts.h"
#include "Support/ByteCountText.h"
#include "Support/Localization.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

using namespace deruzev;
using namespace deruzev::test;
using duruzivoza::PlannedAction;
using duruzivoza::PlannedRemoval;
using duruzivoza::RemovalPlan;
using duruzivoza::ResourceDimension;
using duruzivoza::RiskTier;

namespace {

struct NoReveal final : FileReveal {
    void reveal(const std::filesystem::path&) override {}
};

// A runner that holds every run at its gate.
struct MenuHeldRunner final : duruzivoza::RemovalRunning {
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
    mutable std::atomic<int> runs{0};
    duruzivoza::RemovalRunResult run(const RemovalPlan&, const ProgressHandler& reporting) const override {
        ++runs;
        reporting(duruzivoza::RemovalProgress{"/home/user/a", 0, 1});
        gate->pass({});
        return {};
    }
};

struct MenuPanelFixture {
    duruzivoza::test::TemporaryFolder folder;
    UserDefaults defaults{folder / "settings"};
    Preferences preferences{defaults};
    std::shared_ptr<MenuHeldRunner> runner = std::make_shared<MenuHeldRunner>();
    std::unique_ptr<CleanerStore> store;
    WindowState windowState{defaults};
    AppUpdater updater;
    std::chrono::system_clock::time_point now = std::chrono::system_clock::now();
    int opened = 0;

    MenuPanelFixture() {
        auto parts = quietParts([] { return CleanerStore::CleanerList{}; });
        parts.runner = runner;
        store = std::make_unique<CleanerStore>(parts);
    }
    ~MenuPanelFixture() {
        runner->gate->open();
        runUntil([&] { return !store->cleanup().cleanupPhase().isRunning(); });
    }

    std::unique_ptr<MenuContentView> panel() {
        MenuContentView::Parts parts;
        parts.store = store.get();
        parts.windowState = &windowState;
        parts.preferences = &preferences;
        parts.updater = &updater;
        parts.now = [this] { return now; };
        parts.openMainWindow = [this] { ++opened; };
        parts.reveal = std::make_shared<NoReveal>();
        return std::make_unique<MenuContentView>(std::move(parts), Timers::live());
    }

    // A ready disk module with one item per (group, bytes) pair; all selected.
    void modules(const std::vector<std::pair<std::string, std::optional<std::int64_t>>>& groups, bool select = true) {
        std::vector<duruzivoza::CleanupItem> items;
        std::unordered_set<std::string> ids;
        for (const auto& [group, menuBytes] : groups) {
            auto made = groupItem("cache." + group, group, RiskTier::on, menuBytes.value_or(0));
            made.reclaimableBytes = menuBytes;
            items.push_back(made);
            ids.insert(made.id);
        }
        store->scan().setModulesForTesting(
            {dimensionRow("cache", ResourceDimension::disk, ModuleState::ready(), items)});
        store->scan().setHasScannedForTesting(true);
        store->selection().setSelectedItemIDsForTesting(select ? ids : std::unordered_set<std::string>{});
    }

    void review(RemovalPlan plan) {
        store->cleanup().setCleanupPhaseForTesting(CleanupPhase{CleanupPhase::Review{std::move(plan)}});
    }
};

PlannedRemoval menuEntry(std::string id, std::optional<std::int64_t> menuBytes, RiskTier risk = RiskTier::on,
                         PlannedAction action = PlannedAction::trash()) {
    PlannedRemoval made;
    made.itemID = id;
    made.title = "Title " + id;
    made.paths = {"/home/user/" + id};
    made.action = std::move(action);
    made.estimatedBytes = menuBytes;
    made.risk = risk;
    made.reversibility = duruzivoza::Reversibility::trash;
    return made;
}

RemovalPlan menuPlanOf(std::vector<PlannedRemoval> entries) {
    RemovalPlan plan;
    plan.entries = std::move(entries);
    return plan;
}

QString menuBytes(std::int64_t count) {
    return QString::fromStdString(duruzivoza::ByteCountText::file(count, duruzivoza::ByteCountText::Zero::digits));
}

// Every visible widget's rectangle in `root`'s coordinates inside the root.
void expectInside(QWidget& root) {
    for (auto* child : root.findChildren<QWidget*>()) {
        if (!child->isVisibleTo(&root) || child->width() == 0) {
            continue;
        }
        const QRect placed(child->mapTo(&root, QPoint(0, 0)), child->size());
        EXPECT_LE(placed.right(), root.width() - 1)
            << child->objectName().toStdString() << " " << child->metaObject()->className();
        EXPECT_GE(placed.left(), 0) << child->objectName().toStdString();
    }
}

// A label shows its whole text on the lines it has.
void expectUncut(QLabel* label) {
    if (!label->isVisible() || label->text().isEmpty()) {
        return;
    }
    EXPECT_GE(label->height(), label->heightForWidth(label->width()) - 1) << label->text().toStdString();
}

} // namespace

TEST(MenuPanel, TheStatusLineFollowsTheScanStatus) {
    MenuPanelFixture fixture;
    auto& store = *fixture.store;
    using SystemClock = std::chrono::system_clock;
    EXPECT_EQ(MenuContentView::statusText(store, fixture.now), qL("ui.no_scan_yet"));

    store.scan().setIsScanningForTesting(true);
    EXPECT_EQ(MenuContentView::statusText(store, fixture.now), qL("ui.first_scan"));
    LastScan last;
    last.finishedAt = std::chrono::time_point_cast<std::chrono::microseconds>(fixture.now - std::chrono::hours(3));
    last.safe = {2'000'000, true};
    store.scan().setLastScanForTesting(last);
    EXPECT_EQ(MenuContentView::statusText(store, fixture.now),
              qL("menu.last_scan",
                 RelativeAge::text(std::chrono::time_point_cast<SystemClock::duration>(last.finishedAt), fixture.now),
                 formatted(last.safe)));
    store.scan().setIsScanningForTesting(false);

    fixture.modules({{"g", 1000}});
    EXPECT_EQ(MenuContentView::statusText(store, fixture.now), std::nullopt) << "done with something selected";
    store.selection().setSelectedItemIDsForTesting({});
    EXPECT_EQ(MenuContentView::statusText(store, fixture.now), qL("ui.no_selection"));
    fixture.modules({{"g", std::nullopt}});
    EXPECT_EQ(MenuContentView::statusText(store, fixture.now), std::nullopt) << "an unmeasured selection";

    store.scan().setWasStoppedForTesting(true);
    EXPECT_EQ(MenuContentView::statusText(store, fixture.now), qL("ui.scan_stopped"));
}

TEST(MenuPanel, TheCleanActionFollowsTheSelectionTheRoutineAndTheStore) {
    MenuPanelFixture fixture;
    auto& store = *fixture.store;
    auto panel = fixture.panel();
    auto* clean = panel->cleanButton();
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::optional<std::int64_t>>> groups;
        bool select;
        std::set<std::string> routine;
        bool scanning;
        QString label;
        bool enabled;
    };
    const std::vector<Case> cases{
        {"nothing selected", {{"g", 1000}}, false, {}, false, qL("ui.clean"), false},
        {"selected", {{"g", 1000}}, true, {}, false, qL("ui.clean_bytes", formatted({1000, false})), true},
        {"unmeasured selection", {{"g", std::nullopt}}, true, {}, false, qL("ui.clean"), true},
        {"routine, nothing selected", {{"g", 1000}}, false, {"g"}, false, qL("routine.run"), true},
        {"routine while scanning", {{"g", 1000}}, false, {"g"}, true, qL("routine.run"), false},
        {"selected while scanning",
         {{"g", 1000}},
         true,
         {},
         true,
         qL("ui.clean_bytes", formatted({1000, false})),
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fixture.modules(c.groups, c.select);
        fixture.preferences.setRoutineGroupIDs(c.routine);
        store.scan().setIsScanningForTesting(c.scanning);
        EXPECT_EQ(clean->text(), c.label);
        EXPECT_EQ(clean->accessibleName(), c.label);
        EXPECT_EQ(clean->isEnabled(), c.enabled);
        EXPECT_EQ(MenuContentView::cleanLabel(store, fixture.preferences).symbol,
                  c.routine.empty() ? "sparkles" : "bookmark.fill");
    }
}

TEST(MenuPanel, TheRoutineIsAppliedBeforePlanningAndTheFlowTakesTheMiddle) {
    MenuPanelFixture fixture;
    auto& store = *fixture.store;
    fixture.modules({{"keep", 1000}, {"clear", 2000}}, true);
    store.selection().setSelectedItemIDsForTesting({"cache.keep"});
    fixture.preferences.setRoutineGroupIDs({"clear"});
    auto panel = fixture.panel();
    panel->show();
    EXPECT_TRUE(panel->idleSections()->isVisible());
    EXPECT_FALSE(panel->flow()->isVisible());
    QTest::mouseClick(panel->cleanButton(), Qt::LeftButton);
    const auto* review = std::get_if<CleanupPhase::Review>(&store.cleanup().cleanupPhase().value);
    ASSERT_NE(review, nullptr);
    ASSERT_EQ(review->plan.executable().size(), 1u);
    EXPECT_EQ(review->plan.executable()[0].id(), "cache.clear") << "the routine's group, not the old selection";
    // Header and footer stay; the idle sections give way to the flow.
    EXPECT_FALSE(panel->idleSections()->isVisible());
    EXPECT_TRUE(panel->flow()->isVisible());
    EXPECT_NE(panel->flow()->review(), nullptr);
    EXPECT_TRUE(panel->ring()->isVisible());
    EXPECT_TRUE(panel->openButton()->isVisible());
    EXPECT_EQ(panel->width(), MenuContentView::panelWidth);

    QTest::mouseClick(panel->flow()->review()->cancelButton(), Qt::LeftButton);
    EXPECT_TRUE(store.cleanup().cleanupPhase().isIdle());
    EXPECT_TRUE(panel->idleSections()->isVisible());
    EXPECT_FALSE(panel->flow()->isVisible());
}

TEST(MenuPanel, TheHeaderLinesFollowTheStore) {
    MenuPanelFixture fixture;
    auto& store = *fixture.store;
    auto panel = fixture.panel();
    panel->show();
    store.volume().setAvailableBytesForTesting(std::nullopt);
    EXPECT_FALSE(panel->freeLine()->isVisible());
    store.volume().setAvailableBytesForTesting(100);
    EXPECT_TRUE(panel->freeLine()->isVisible());
    EXPECT_EQ(panel->freeLine()->text(), qL("ui.free_bytes", menuBytes(100).toStdString()));
    EXPECT_FALSE(panel->reclaimableLine()->isVisible());
    fixture.modules({{"g", 5000}});
    EXPECT_TRUE(panel->reclaimableLine()->isVisible());
    EXPECT_EQ(panel->reclaimableLine()->text(), qL("ui.reclaimable_bytes", formatted({5000, false})));
    EXPECT_TRUE(panel->ring()->readout().isAccented);
    EXPECT_FALSE(panel->lifetimeLine()->isVisible()) << "the log holds no removal";
    EXPECT_EQ(panel->width(), 330);
}

TEST(PanelCleanupFlow, TheCompactReviewListsTheFiveLargestAndCountsThemAll) {
    MenuPanelFixture fixture;
    std::vector<PlannedRemoval> entries;
    for (int index = 0; index < 12; ++index) {
        entries.push_back(
            menuEntry("e" + std::to_string(index), index == 3 ? std::nullopt : std::optional(100 + index)));
    }
    entries[1].estimatedBytes = 500;
    entries[7].estimatedBytes = 500;
    entries[2].estimatedBytes = 900;
    entries[2].isPartialMeasurement = true;
    entries.push_back(menuEntry("blocked", 10'000, RiskTier::on, PlannedAction::blocked("no")));
    fixture.review(menuPlanOf(entries));
    PanelCleanupFlow flow(*fixture.store, std::make_shared<NoReveal>());
    auto* review = flow.review();
    ASSERT_NE(review, nullptr);
    const auto& lines = review->entries()->shownLines();
    std::vector<QString> ids;
    for (const auto& line : lines) {
        ids.push_back(line.id);
    }
    EXPECT_EQ(ids, (std::vector<QString>{"e2", "e1", "e7", "e11", "e10"})) << "largest first, ties in plan order";
    EXPECT_EQ(lines[0].size, qL("ui.at_least", menuBytes(900).toStdString()));
    EXPECT_EQ(review->countLabel()->accessibleName(),
              qL("plan.section.executable") + QString(" \u00B7 ") + QLocale().toString(12));
    EXPECT_FALSE(review->emptyNote()->isVisibleTo(review));
    EXPECT_TRUE(review->confirmButton()->isEnabled());

    // With no more than five, every entry shows; one without an estimate reads "?".
    const auto few = PanelEntryList::lines(menuPlanOf({menuEntry("a", 1), menuEntry("b", std::nullopt)}));
    ASSERT_EQ(few.size(), 2u);
    EXPECT_EQ(few[1].size, "?");
}

TEST(PanelCleanupFlow, EmptyLockedAndCallPlans) {
    MenuPanelFixture fixture;
    fixture.review(menuPlanOf({menuEntry("x", 10, RiskTier::on, PlannedAction::blocked("held"))}));
    PanelCleanupFlow flow(*fixture.store, std::make_shared<NoReveal>());
    ASSERT_NE(flow.review(), nullptr);
    EXPECT_TRUE(flow.review()->emptyNote()->isVisibleTo(flow.review()));
    EXPECT_EQ(flow.review()->countLabel(), nullptr);
    EXPECT_FALSE(flow.review()->confirmButton()->isEnabled());

    auto locked = menuEntry("locked", 10, RiskTier::locked);
    locked.title = "evil\u202Etxt.exe";
    fixture.review(menuPlanOf({locked, menuEntry("call", 20, RiskTier::on, PlannedAction::run("docker prune"))}));
    auto* review = flow.review();
    ASSERT_NE(review, nullptr);
    const auto& lines = review->entries()->shownLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].runLabel, QString("docker prune"));
    EXPECT_TRUE(lines[1].isLocked);
    EXPECT_FALSE(lines[1].title.contains(QChar(0x202E))) << "a direction override shows as an escape";
    EXPECT_FALSE(review->confirmButton()->isEnabled());
    QTest::keyClicks(review->confirmationField()->field(), "wrong");
    EXPECT_FALSE(review->confirmButton()->isEnabled());
    QTest::mouseClick(review->confirmButton(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(std::holds_alternative<CleanupPhase::Review>(fixture.store->cleanup().cleanupPhase().value))
        << "a wrong word leaves review";
    // The store judges the word itself: a wrong word confirmed directly runs nothing.
    fixture.store->cleanup().confirmCleanup("wrong");
    settle();
    EXPECT_EQ(fixture.runner->runs, 0);
    review->confirmationField()->field()->clear();
    QTest::keyClicks(review->confirmationField()->field(), qL("plan.confirm_word"));
    EXPECT_TRUE(review->confirmButton()->isEnabled());
}

TEST(PanelCleanupFlow, ConfirmRunsOnceWithTheSheetOpenAndTheResultCloses) {
    MenuPanelFixture fixture;
    fixture.review(menuPlanOf({menuEntry("a", 10)}));
    PanelCleanupFlow flow(*fixture.store, std::make_shared<NoReveal>());
    CleanupSheet sheet(*fixture.store, nullptr, std::make_shared<NoReveal>());
    flow.resize(298, flow.sizeHint().height());
    flow.show();
    ASSERT_NE(flow.review(), nullptr);
    ASSERT_NE(sheet.review(), nullptr);
    QTest::mouseClick(flow.review()->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(runUntil([&] { return fixture.store->cleanup().cleanupPhase().isRunning(); }));
    EXPECT_NE(flow.progress(), nullptr);
    EXPECT_EQ(sheet.review(), nullptr) << "the sheet follows the same phase";
    // The sheet's confirm comes too late: the store no longer reviews.
    fixture.store->cleanup().confirmCleanup("");
    ASSERT_TRUE(runUntil([&] { return fixture.runner->runs == 1; }));
    settle();
    EXPECT_EQ(fixture.runner->runs, 1);
    fixture.runner->gate->open();
    ASSERT_TRUE(runUntil([&] { return flow.result() != nullptr; }));
    auto* result = flow.result();
    EXPECT_FALSE(result->openTrash()->isVisibleTo(result)) << "nothing went to the Trash";
    EXPECT_EQ(result->summary()->text(), qL("result.summary", 0, 0, 0));
    settle();
    EXPECT_GE(result->closeButton()->width(), result->width() - 1) << "close takes the whole row";
    QTest::mouseClick(result->closeButton(), Qt::LeftButton);
    EXPECT_TRUE(fixture.store->cleanup().cleanupPhase().isIdle());
    EXPECT_EQ(flow.screen(), nullptr);
}

TEST(PanelCleanupFlow, TheDetailsLinkOpensTheMainWindowAndChangesNoPhase) {
    MenuPanelFixture fixture;
    int shown = 0;
    MainWindowPresenter::shared().installOpener([&](const std::string&) { ++shown; });
    fixture.review(menuPlanOf({menuEntry("a", 10)}));
    PanelCleanupFlow flow(*fixture.store, std::make_shared<NoReveal>());
    QTest::mouseClick(flow.review()->detailsLink(), Qt::LeftButton);
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(std::holds_alternative<CleanupPhase::Review>(fixture.store->cleanup().cleanupPhase().value));
    MainWindowPresenter::shared().installOpener({});
}

TEST(MenuPanel, EveryPhaseLaysOutInsideTheColumnInEnglishTurkishAndRightToLeft) {
    // Each layout language in its own direction, and English mirrored.
    std::vector<std::pair<std::string, Qt::LayoutDirection>> runs;
    for (const auto& language : deruzev::test::layoutLanguages()) {
        runs.emplace_back(language, deruzev::test::directionOf(language));
    }
    runs.emplace_back("en", Qt::RightToLeft);
    for (const auto& [language, direction] : runs) {
        SCOPED_TRACE(std::string(language) + (direction == Qt::RightToLeft ? " rtl" : ""));
        duruzivoza::Localization::setPreferredLanguage(std::string(language));
        duruzivoza::Localization::resetForTesting();
        MenuPanelFixture fixture;
        fixture.store->volume().setAvailableBytesForTesting(123'456'789'012);
        fixture.modules({{"g", 987'654'321}});
        auto panel = fixture.panel();
        panel->setLayoutDirection(direction);
        panel->show();
        settle();
        auto check = [&] {
            panel->resize(MenuContentView::panelWidth, panel->contentHeight());
            settle();
            EXPECT_EQ(panel->width(), 330);
            expectInside(*panel);
            for (auto* label : panel->findChildren<QLabel*>()) {
                expectUncut(label);
            }
            for (const auto& line : panel->ring()->shownCentre()) {
                const QPointF centre(MenuContentView::ringDiameter / 2, MenuContentView::ringDiameter / 2);
                for (const QPointF corner : {line.box.topLeft(), line.box.bottomRight()}) {
                    EXPECT_LE(QLineF(centre, corner).length(), DiskRing::holeRadius(MenuContentView::ringDiameter));
                }
            }
        };
        check();
        auto locked = menuEntry("locked", 10, RiskTier::locked);
        locked.title = std::string(300, 'w');
        fixture.review(menuPlanOf({locked, menuEntry("call", 20, RiskTier::on, PlannedAction::run("docker prune"))}));
        check();
        EXPECT_TRUE(panel->flow()->review()->entries()->shownTitle(1).contains(QChar(0x2026)));
        fixture.store->cleanup().confirmCleanup(duruzivoza::L("plan.confirm_word"));
        ASSERT_TRUE(runUntil([&] { return fixture.store->cleanup().cleanupPhase().isRunning(); }));
        check();
        fixture.runner->gate->open();
        ASSERT_TRUE(runUntil([&] { return panel->flow()->result() != nullptr; }));
        check();
    }
    duruzivoza::Localization::setPreferredLanguage(std::nullopt);
    duruzivoza::Localization::resetForTesting();
}

TEST(PanelAnchor, ThePanelOpensBesideTheIconOrInACornerAlwaysInsideTheArea) {
    const QRect screen(0, 0, 1920, 1080);
    const QRect available(0, 30, 1920, 1050);
    const QSize panel(330, 600);
    struct Case {
        const char* name;
        QRect placed, expected;
    };
    const std::vector<Case> cases{
        {"icon at the top: below it", PanelAnchor::besideIcon(panel, QRect(1000, 5, 22, 22), screen, available),
         QRect(845, 30, 330, 600)},
        {"icon at the bottom: above it",
         PanelAnchor::besideIcon(panel, QRect(1000, 1050, 22, 22), screen, QRect(0, 0, 1920, 1045)),
         QRect(845, 445, 330, 600)},
        {"icon at the trailing edge: kept inside",
         PanelAnchor::besideIcon(panel, QRect(1900, 5, 22, 22), screen, available), QRect(1590, 30, 330, 600)},
        {"taller than the area: cut to it",
         PanelAnchor::besideIcon(QSize(330, 2000), QRect(1000, 5, 22, 22), screen, available),
         QRect(845, 30, 330, 1050)},
        {"cursor near the bottom left", PanelAnchor::nearCursor(panel, QPoint(10, 1000), available),
         QRect(0, 480, 330, 600)},
        {"cursor near the top right", PanelAnchor::nearCursor(panel, QPoint(1900, 40), available),
         QRect(1590, 30, 330, 600)},
        {"menu, left to right", PanelAnchor::topTrailing(panel, available, Qt::LeftToRight), QRect(1590, 30, 330, 600)},
        {"menu, right to left", PanelAnchor::topTrailing(panel, available, Qt::RightToLeft), QRect(0, 30, 330, 600)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.placed, c.expected);
        EXPECT_TRUE(screen.contains(c.placed));
    }
}
