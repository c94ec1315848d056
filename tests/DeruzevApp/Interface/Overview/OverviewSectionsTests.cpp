// The overview's module cards, findings table and disk shelf, and the column
// that places them in the overview tab.
#include "DeruzevApp/Interface/FrameFixture.h"
#include "DeruzevApp/Interface/LanguageScope.h"
#include "DeruzevApp/Interface/LayoutLanguages.h"
#include "DeruzevApp/Interface/WidgetText.h"
#include "DeruzevApp/Support/EventLoop.h"
#include "Interface/Design/Components.h"
#include "Interface/Frame/FocusScrollView.h"
#include "Interface/Frame/GlanceSection.h"
#include "Interface/Frame/ScanFootnotes.h"
#include "Interface/History/LifetimeCard.h"
#include "Interface/Overview/DiskShelf.h"
#include "Interface/Overview/FindingsTable.h"
#include "Interface/Overview/ModuleCards.h"
#include "Interface/Overview/OverviewTabView.h"
#include "Interface/Overview/ReclaimCard.h"
#include "Interface/Overview/StatLine.h"
#include "Interface/Readings/DiskRing.h"
#include "Model/CleanupGroups.h"
#include "Store/Modules/ScanModule.h"
#include "Store/Sessions/ScanSession.h"
#include "Store/Sessions/SelectionSession.h"
#include "Store/Sessions/VolumeSession.h"
#include "Store/Settings/Preferences.h"
#include "Support/ByteCountText.h"
#include "Support/Localization.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

using namespace deruzev;
using namespace deruzev::test;
using duruzivoza::CleanupItem;
using duruzivoza::RiskTier;
using duruzivoza::VolumeReading;

namespace {

std::string sectionBytes(std::int64_t count) { return duruzivoza::ByteCountText::file(count); }
QString groupTitle(const char* id) {
    return QString::fromStdString(duruzivoza::CleanupGroups::title(std::string_view(id)));
}

CleanupItem sectionGrouped(std::string id, std::string group, std::int64_t size, bool partial = false) {
    auto made = item(std::move(id), RiskTier::on, size);
    made.groupID = std::move(group);
    made.isPartialMeasurement = partial;
    return made;
}

CleanerStore::Module sectionRow(std::string id, std::vector<CleanupItem> items,
                                ModuleState state = ModuleState::ready()) {
    auto made = moduleRow(std::move(id), std::move(state));
    made.items = std::move(items);
    return made;
}

VolumeReading volume(std::string path, std::string name, std::int64_t total, std::int64_t available,
                     bool internal = true, bool boot = false, bool readOnly = false) {
    VolumeReading reading;
    reading.url = std::move(path);
    reading.name = std::move(name);
    reading.totalBytes = total;
    reading.availableBytes = available;
    reading.isInternal = internal;
    reading.isBoot = boot;
    reading.isReadOnly = readOnly;
    return reading;
}

// A store that reads the given volumes when it opens.
struct VolumeFixture {
    duruzivoza::test::TemporaryFolder folder;
    UserDefaults defaults{folder / "settings"};
    WindowState windowState{defaults};
    FakeTimers timers;
    std::unique_ptr<CleanerStore> store;

    explicit VolumeFixture(std::vector<VolumeReading> volumes) {
        auto parts = quietParts({});
        parts.volumeReadings = [volumes] { return volumes; };
        store = std::make_unique<CleanerStore>(std::move(parts));
        store->open(false);
        runUntil([&] {
            return store->volume().volumes().size() == volumes.size() && store->volume().totalBytes().has_value();
        });
    }
};

} // namespace

// Module cards

TEST(ModuleCards, TwoModulesFillTheFirstTwoColumns) {
    FrameFixture fixture;
    fixture.store.scan().setModulesForTesting(
        {sectionRow("docker", {sectionGrouped("d", "cache.group.xcode", 300)}),
         sectionRow("cache", {sectionGrouped("c", "cache.group.simulator", 600)})});
    ModuleCards cards(fixture.store, fixture.windowState, fixture.timers);
    cards.resize(1400, cards.heightForWidth(1400));
    ASSERT_EQ(cards.cards().size(), 2u);
    EXPECT_EQ(cards.columns(), 4);
    EXPECT_EQ(cards.cards()[0].moduleID, "cache");
    EXPECT_DOUBLE_EQ(cards.cards()[0].fraction, 1.0);
    EXPECT_DOUBLE_EQ(cards.cards()[1].fraction, 0.5);
    const double cardWidth = (1400 - 3 * ModuleCards::spacing) / 4;
    EXPECT_DOUBLE_EQ(cards.buttonRect(0).left(), 0);
    EXPECT_DOUBLE_EQ(cards.buttonRect(1).left(), cardWidth + ModuleCards::spacing);
    EXPECT_DOUBLE_EQ(cards.buttonRect(1).top(), 0);
    EXPECT_EQ(cards.heightForWidth(1400), static_cast<int>(std::ceil(ModuleCards::cardHeight())));
    const auto parts = byteParts(600);
    EXPECT_EQ(cards.cards()[0].figure, QString::fromStdString(parts.count));
    EXPECT_EQ(cards.cards()[0].unit, QString::fromStdString(parts.unit));
    EXPECT_EQ(cards.cards()[0].count, qL("ui.item_count", 1));
    EXPECT_EQ(cards.cards()[0].foot,
              groupTitle("cache.group.simulator") + " " + QString::fromStdString(sectionBytes(600)));
}

TEST(ModuleCards, AllAtZeroKeepTheTabOrderWithEmptyMeters) {
    FrameFixture fixture;
    fixture.store.scan().setModulesForTesting({sectionRow("docker", {}), sectionRow("user-junk", {}),
                                               sectionRow("cache", {}), sectionRow("ai-residue", {}),
                                               sectionRow("project-artifacts", {})});
    ModuleCards cards(fixture.store, fixture.windowState, fixture.timers);
    std::vector<std::string> ids;
    for (const auto& card : cards.cards()) {
        ids.push_back(card.moduleID);
        EXPECT_EQ(card.fraction, 0);
        EXPECT_TRUE(card.foot.isEmpty());
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"cache", "user-junk", "ai-residue", "project-artifacts"}));
}

TEST(ModuleCards, AScanningCardSaysSo) {
    FrameFixture fixture;
    fixture.store.scan().setModulesForTesting({sectionRow("cache", {sectionGrouped("c", "cache.group.xcode", 10)}),
                                               sectionRow("docker", {}, ModuleState::scanning())});
    ModuleCards cards(fixture.store, fixture.windowState, fixture.timers);
    const auto& scanning = cards.cards()[1];
    EXPECT_TRUE(scanning.isScanning);
    EXPECT_EQ(scanning.figure, QStringLiteral("…"));
    EXPECT_FALSE(scanning.unit);
    EXPECT_EQ(scanning.fraction, 0);
    EXPECT_EQ(scanning.foot, qL("tab.card.scanning"));
}

TEST(ModuleCards, CardsAreButtonsReachedByTabThatOpenTheirModule) {
    FrameFixture fixture;
    fixture.store.scan().setModulesForTesting(
        {sectionRow("cache", {sectionGrouped("c", "cache.group.xcode", 2'000'000)}),
         sectionRow("docker", {sectionGrouped("d", "cache.group.xcode", 1'000'000)})});
    QWidget window;
    auto* before = new QPushButton("before", &window);
    auto* cards = new ModuleCards(fixture.store, fixture.windowState, fixture.timers, &window);
    auto* after = new QPushButton("after", &window);
    cards->setGeometry(0, 40, 1400, cards->heightForWidth(1400));
    after->move(0, 300);
    window.show();
    QApplication::setActiveWindow(&window);
    before->setFocus();
    QTest::keyClick(before, Qt::Key_Tab);
    ASSERT_TRUE(cards->hasFocus());
    EXPECT_EQ(cards->focusedButton(), 0u);
    EXPECT_EQ(cards->accessibleName(),
              cards->cards()[0].title + ", " + cards->cards()[0].figure + " " + *cards->cards()[0].unit);
    QTest::keyClick(cards, Qt::Key_Tab);
    EXPECT_EQ(cards->focusedButton(), 1u);
    QTest::keyClick(cards, Qt::Key_Space);
    EXPECT_EQ(fixture.windowState.sidebarSelection(), SidebarSelection::ofTab(AppTab::cleanup));
    EXPECT_EQ(fixture.windowState.focus(), (ScreenFocus{"docker", std::nullopt})) << "the module, no group";
    QTest::keyClick(cards, Qt::Key_Tab);
    EXPECT_EQ(window.focusWidget(), after);

    QTest::mouseClick(cards, Qt::LeftButton, {}, cards->buttonRect(0).center().toPoint());
    EXPECT_EQ(fixture.windowState.focus(), (ScreenFocus{"cache", std::nullopt}));
}

TEST(ModuleCards, ANewOrderGlidesAnUnchangedOneDoesNot) {
    FrameFixture fixture;
    fixture.store.scan().setModulesForTesting(
        {sectionRow("cache", {item("c", RiskTier::on, 20)}), sectionRow("docker", {item("d", RiskTier::on, 10)})});
    ModuleCards cards(fixture.store, fixture.windowState, fixture.timers);
    cards.resize(1400, cards.heightForWidth(1400));
    EXPECT_FALSE(cards.isGliding());
    fixture.store.scan().setModulesForTesting(
        {sectionRow("cache", {item("c", RiskTier::on, 20)}), sectionRow("docker", {item("d", RiskTier::on, 15)})});
    EXPECT_FALSE(cards.isGliding()) << "same order";
    fixture.store.scan().setModulesForTesting(
        {sectionRow("cache", {item("c", RiskTier::on, 20)}), sectionRow("docker", {item("d", RiskTier::on, 30)})});
    EXPECT_EQ(cards.order(), (std::vector<std::string>{"docker", "cache"}));
    EXPECT_TRUE(cards.isGliding());
    EXPECT_NE(cards.shownRect(0), cards.buttonRect(0)) << "on its way from the second place";
}

TEST(ModuleCards, TwoColumnsWhenAHeaderDoesNotFitFour) {
    FrameFixture fixture;
    fixture.store.scan().setModulesForTesting(
        {sectionRow("cache", {}), sectionRow("docker", {}), sectionRow("user-junk", {}), sectionRow("ai-residue", {})});
    ModuleCards cards(fixture.store, fixture.windowState, fixture.timers);
    EXPECT_EQ(cards.columnsFor(1400), 4);
    EXPECT_EQ(cards.columnsFor(500), 2);
    cards.resize(500, cards.heightForWidth(500));
    EXPECT_DOUBLE_EQ(cards.buttonRect(2).left(), 0);
    EXPECT_GT(cards.buttonRect(2).top(), cards.buttonRect(0).bottom());
    EXPECT_EQ(cards.heightForWidth(500),
              static_cast<int>(std::ceil(2 * ModuleCards::cardHeight() + ModuleCards::spacing)));
}

// Findings table

TEST(FindingsTable, AbsentWhileNoCategoryHoldsAByte) {
    FrameFixture fixture;
    QWidget parent;
    auto* table = new FindingsTable(fixture.store, fixture.windowState, fixture.timers, &parent);
    EXPECT_FALSE(table->isShown());
    EXPECT_TRUE(table->isHidden());
    fixture.store.scan().setModulesForTesting({sectionRow("cache", {sectionGrouped("c", "cache.group.xcode", 0)})});
    EXPECT_TRUE(table->isHidden());
    fixture.store.scan().setModulesForTesting({sectionRow("cache", {sectionGrouped("c", "cache.group.xcode", 5)})});
    EXPECT_FALSE(table->isHidden());
}

TEST(FindingsTable, OneCategoryHasNoDividerAboveItsRowAndAFullMeter) {
    FrameFixture fixture;
    fixture.store.scan().setModulesForTesting(
        {sectionRow("cache", {sectionGrouped("c", "cache.group.xcode", 5'000, true)})});
    FindingsTable table(fixture.store, fixture.windowState, fixture.timers);
    auto* rows = table.rows();
    rows->resize(1400, rows->sizeHint().height());
    ASSERT_EQ(rows->rows().size(), 1u);
    EXPECT_DOUBLE_EQ(rows->rows()[0].fraction, 1.0);
    EXPECT_EQ(rows->rows()[0].size, qL("ui.at_least", sectionBytes(5'000)));
    EXPECT_EQ(rows->rows()[0].module, QStringLiteral("Title of cache"));
    // Header, one divider under it, the row: nothing else.
    EXPECT_DOUBLE_EQ(rows->buttonRect(0).top(), FindingsRows::headerHeight + 1);
    EXPECT_EQ(rows->sizeHint().height(), static_cast<int>(FindingsRows::headerHeight + 1 + FindingsRows::rowHeight));
    // The header's chevron column is sized though nothing shows in it.
    EXPECT_DOUBLE_EQ(rows->columns(rows->headerRect()).chevron.width(), FindingsRows::chevronWidth);
    EXPECT_EQ(rows->columns(rows->headerRect()).chevron.left(), rows->columns(rows->buttonRect(0)).chevron.left());
}

TEST(FindingsTable, OnlyTheFiveLargestByBytes) {
    FrameFixture fixture;
    const char* ids[] = {"cache.group.xcode",         "cache.group.simulator", "cache.group.package-managers",
                         "cache.group.system-caches", "cache.group.temporary", "junk.group.trash"};
    std::vector<CleanupItem> items;
    for (int index = 0; index < 6; ++index) {
        items.push_back(sectionGrouped("i" + std::to_string(index), ids[index], (index + 1) * 100));
    }
    fixture.store.scan().setModulesForTesting({sectionRow("cache", items)});
    FindingsTable table(fixture.store, fixture.windowState, fixture.timers);
    const auto& rows = table.rows()->rows();
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0].groupID, "junk.group.trash");
    EXPECT_EQ(rows[4].groupID, "cache.group.simulator");
    EXPECT_DOUBLE_EQ(rows[4].fraction, 200.0 / 600.0) << "the meter reads the bytes alone";
}

TEST(FindingsTable, AVanishedModuleLeavesItsColumnEmptyAndTheRowStillOpensTheGroup) {
    CleanerStore::Group group;
    group.id = "cache.group.xcode";
    group.moduleID = "gone";
    group.title = "Xcode";
    group.totalBytes = duruzivoza::EstimateTotal{10, false};
    const auto rows = FindingsRows::makeRows({group}, {moduleRow("cache")});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(rows[0].module.isEmpty());

    FrameFixture fixture;
    fixture.store.scan().setModulesForTesting({sectionRow("docker", {sectionGrouped("d", "cache.group.xcode", 10)})});
    FindingsTable table(fixture.store, fixture.windowState, fixture.timers);
    table.rows()->press(0);
    EXPECT_EQ(fixture.windowState.focus(), (ScreenFocus{"docker", std::string("cache.group.xcode")}));
    EXPECT_EQ(fixture.windowState.sidebarSelection(), SidebarSelection::ofTab(AppTab::cleanup));
}

TEST(FindingsTable, TheMeterColumnGoesBeforeTheNameGetsNarrowerThanItsHeader) {
    FrameFixture fixture;
    fixture.store.scan().setModulesForTesting({sectionRow("cache", {sectionGrouped("c", "cache.group.xcode", 10)})});
    FindingsRows rows(fixture.store, fixture.windowState, fixture.timers);
    rows.resize(1400, rows.sizeHint().height());
    EXPECT_TRUE(rows.showsMeter());
    rows.resize(560, rows.sizeHint().height());
    EXPECT_FALSE(rows.showsMeter());
    const auto columns = rows.columns(rows.buttonRect(0));
    EXPECT_GE(columns.name.width(), 40);
    EXPECT_FALSE(columns.name.intersects(columns.module));
    EXPECT_FALSE(columns.module.intersects(columns.size));
    EXPECT_LE(columns.chevron.right(), 560 - FindingsRows::horizontalPadding + 0.01);
}

// Disk shelf

TEST(DiskShelf, AbsentBelowTwoVolumes) {
    VolumeFixture one({volume("/", "System", 1000, 500, true, true)});
    DiskShelf shelf(*one.store, one.timers);
    EXPECT_FALSE(shelf.isShown());
    VolumeFixture none({});
    EXPECT_FALSE(DiskShelf(*none.store, none.timers).isShown());
}

TEST(DiskShelf, RowsWithDividersBetweenThemOnly) {
    VolumeFixture fixture({volume("/", "System", 1000, 400, true, true, true),
                           volume("/mnt/usb", "USB", 2000, 1500, false),
                           volume("/mnt/b", "Backup\u202Eevil", 4000, 4000, false)});
    fixture.store->scan().setModulesForTesting({sectionRow("cache", {sectionGrouped("c", "cache.group.xcode", 300)})});
    DiskShelf shelf(*fixture.store, fixture.timers);
    shelf.resize(560, shelf.sizeHint().height());
    ASSERT_TRUE(shelf.isShown());
    ASSERT_EQ(shelf.rows().size(), 3u);
    EXPECT_EQ(shelf.dividerPositions().size(), 2u);
    EXPECT_GT(shelf.dividerPositions().front(), shelf.rowRect(0).bottom() - 0.01);
    const auto& boot = shelf.rows()[0];
    EXPECT_EQ(boot.symbol, QStringLiteral("internaldrive"));
    EXPECT_EQ(boot.facts, qL("ui.volume.internal") + " \u00B7 " + qL("ui.volume.boot") + " \u00B7 " +
                              qL("ui.volume.read_only") + " \u00B7 " + qL("ui.volume.cleanable", sectionBytes(300)));
    EXPECT_EQ(boot.free, qL("ui.free_of_total", sectionBytes(400), sectionBytes(1000)));
    EXPECT_DOUBLE_EQ(boot.shares.used, 0.6);
    EXPECT_DOUBLE_EQ(boot.shares.reclaimable, 0.3);
    EXPECT_EQ(shelf.rows()[1].symbol, QStringLiteral("externaldrive"));
    EXPECT_EQ(shelf.rows()[1].facts, qL("ui.volume.external"));
    EXPECT_FALSE(shelf.rows()[2].name.contains(QChar(0x202E))) << "a direction override shows as an escape";
    for (std::size_t index = 0; index < 3; ++index) {
        const auto parts = shelf.parts(index);
        EXPECT_FALSE(parts.name.intersects(parts.free));
        EXPECT_TRUE(QRectF(shelf.rect()).contains(parts.free));
    }
}

TEST(DiskShelf, NewUserAMountPointNameIsALeftToRightIsolateEvenWhenCut) {
    VolumeFixture fixture(
        {volume("/", "System", 1000, 400, true, true),
         volume("/media/\u0628\u064A\u0627\u0646\u0627\u062A/backup-of-the-old-laptop",
                "/media/\u0628\u064A\u0627\u0646\u0627\u062A/backup-of-the-old-laptop", 2000, 1500, false)});
    DiskShelf shelf(*fixture.store, fixture.timers);
    shelf.setLayoutDirection(Qt::RightToLeft);
    for (const int width : {560, 240}) {
        shelf.resize(width, shelf.sizeHint().height());
        ASSERT_EQ(shelf.rows().size(), 2u);
        EXPECT_FALSE(shelf.shownName(0).contains(QChar(0x2066))) << "a label is not a path";
        const QString path = shelf.shownName(1);
        EXPECT_TRUE(path.startsWith(QChar(0x2066)) && path.endsWith(QChar(0x2069))) << width;
        EXPECT_EQ(path.count(QChar(0x2066)), 1) << width;
    }
    EXPECT_TRUE(shelf.shownName(1).contains(QChar(0x2026))) << "the narrow row cuts the path";
}

TEST(DiskShelf, TheCapacityBarsCapsules) {
    const QRectF bar(0, 0, 500, CapacityBar::height);
    auto boxes = CapacityBar::capsules(bar, {0.001, 0}, Qt::LeftToRight);
    EXPECT_DOUBLE_EQ(boxes.used.width(), 6);
    boxes = CapacityBar::capsules(bar, {0.5, 0.5}, Qt::LeftToRight);
    EXPECT_EQ(boxes.used, boxes.reclaimable) << "clamped reclaim covers the used part exactly";
    boxes = CapacityBar::capsules(bar, {0.5, 0.1}, Qt::RightToLeft);
    EXPECT_DOUBLE_EQ(boxes.used.right(), 500);
    EXPECT_DOUBLE_EQ(boxes.reclaimable.left(), boxes.used.left()) << "over the used part's tail, mirrored";
    boxes = CapacityBar::capsules(QRectF(0, 0, 4, 6), {0.2, 0}, Qt::LeftToRight);
    EXPECT_DOUBLE_EQ(boxes.used.width(), 4);
}

// The overview column

namespace {

struct ColumnFixture : FrameFixture {
    Preferences preferences{defaults};
    std::unique_ptr<OverviewTabView> view;
    TabScaffold* scaffold = nullptr;
    OverviewTabView* column = nullptr;

    void make(int width, int height, Qt::LayoutDirection direction = Qt::LeftToRight) {
        OverviewTabView::Parts parts{.clock = clock()};
        parts.store = &store;
        parts.windowState = &windowState;
        parts.preferences = &preferences;
        parts.onOpenAccess = [] {};
        view = std::make_unique<OverviewTabView>(std::move(parts));
        column = view.get();
        scaffold = view->scaffold();
        view->setLayoutDirection(direction);
        view->resize(width, height);
        view->show();
        QCoreApplication::processEvents();
    }
};

// Every visible widget below `root` lies inside its parent's width (no cut).
void expectNothingCut(QWidget* root, const std::string& context) {
    for (auto* child : root->findChildren<QWidget*>()) {
        if (!child->isVisibleTo(root) || child->parentWidget() == nullptr || child->inherits("QScrollBar")) {
            continue;
        }
        const QRect parent = child->parentWidget()->rect();
        if (child->parentWidget()->inherits("QAbstractScrollArea") ||
            child->parentWidget()->objectName() == QLatin1String("qt_scrollarea_viewport")) {
            continue;
        }
        EXPECT_LE(child->geometry().right(), parent.right())
            << context << ": " << child->metaObject()->className() << " runs past its parent";
        EXPECT_GE(child->geometry().left(), parent.left()) << context << ": " << child->metaObject()->className();
        if (auto* line = qobject_cast<StatLine*>(child)) {
            EXPECT_GE(line->width(), line->minimumSizeHint().width() - 2) << context;
        }
    }
}

} // namespace

TEST(OverviewTabView, TheSectionsThatExistInOrderWithTheTabsRescan) {
    ColumnFixture fixture;
    fixture.store.scan().setModulesForTesting({sectionRow("cache", {})});
    fixture.make(615, 620);
    auto* column = fixture.column;
    EXPECT_TRUE(column->shelfSection()->isHidden()) << "fewer than two volumes";
    EXPECT_FALSE(column->reclaimCard()->isHidden());
    EXPECT_FALSE(column->moduleCards()->isHidden());
    EXPECT_TRUE(column->findings()->isHidden()) << "nothing measured";
    auto* layout = column->scrollView()->content()->layout();
    EXPECT_LT(layout->indexOf(column->shelfSection()), layout->indexOf(column->reclaimCard()));
    EXPECT_LT(layout->indexOf(column->reclaimCard()), layout->indexOf(column->moduleCards()));
    EXPECT_LT(layout->indexOf(column->moduleCards()), layout->indexOf(column->findings()));
    EXPECT_LT(layout->indexOf(column->findings()), layout->indexOf(column->footnotes()));
    EXPECT_LT(column->reclaimCard()->y(), column->moduleCards()->y());
    EXPECT_EQ(column->reclaimCard()->x(), OverviewTabView::sideMargin);
    ASSERT_NE(fixture.scaffold->rescanButton(), nullptr);
    fixture.scaffold->rescanButton()->click();
    EXPECT_TRUE(fixture.store.scan().isScanning() || fixture.store.scan().hasScanned());
    ASSERT_TRUE(runUntil([&] { return !fixture.store.scan().isScanning(); }));
}

TEST(OverviewTabView, NothingIsCutAtTheSmallestWindowNorWhenWide) {
    for (const auto& language : deruzev::test::layoutLanguages()) {
        LanguageScope scope(language.c_str());
        for (const auto direction : {Qt::LeftToRight, Qt::RightToLeft}) {
            for (const int width : {615, 1400 - 285}) {
                ColumnFixture fixture;
                fixture.store.scan().setModulesForTesting(
                    {sectionRow("cache", {sectionGrouped("a", "cache.group.xcode", 465'230'000'000, true),
                                          sectionGrouped("b", "cache.group.simulator", 12'345'678)}),
                     sectionRow("project-artifacts", {sectionGrouped("c", "cache.group.temporary", 999'990'000'000)}),
                     sectionRow("user-junk", {sectionGrouped("d", "junk.group.trash", 1'000)}),
                     sectionRow("docker", {})});
                for (const auto& module : fixture.store.scan().modules()) {
                    // The modules' own titles, in the language of the run.
                    auto rows = fixture.store.scan().modules();
                    for (auto& made : rows) {
                        made.title = ScanModules::title(*ScanModules::fromRawValue(made.id));
                    }
                    fixture.store.scan().setModulesForTesting(rows);
                    (void)module;
                    break;
                }
                fixture.store.scan().setHasScannedForTesting(true);
                fixture.store.selection().setSelectedItemIDsForTesting({"a", "c"});
                fixture.store.volume().setVolumesForTesting(std::filesystem::path("/"), {"/"});
                fixture.make(width, 620, direction);
                const std::string context =
                    std::string(language) + (direction == Qt::RightToLeft ? " rtl " : " ltr ") + std::to_string(width);
                auto* column = fixture.column;
                auto* page = column->scrollView()->content();
                EXPECT_LE(page->width(), column->scrollView()->viewport()->width())
                    << context << ": no sideways scroll";

                expectNothingCut(page, context);
                // The ring's text stays in its hole.
                auto* ring = column->reclaimCard()->ring();
                const QPointF centre(ring->diameter() / 2, ring->diameter() / 2);
                for (const auto& line : ring->shownCentre()) {
                    for (const QPointF corner :
                         {line.box.topLeft(), line.box.topRight(), line.box.bottomLeft(), line.box.bottomRight()}) {
                        EXPECT_LE(std::hypot(corner.x() - centre.x(), corner.y() - centre.y()),
                                  DiskRing::holeRadius(ring->diameter()) + 0.5)
                            << context;
                    }
                }
                // Figures: the hero lines never overlap and are whole.
                const auto& lines = column->reclaimCard()->statLines();
                for (std::size_t index = 1; index < lines.size(); ++index) {
                    EXPECT_GE(lines[index]->y(), lines[index - 1]->geometry().bottom()) << context;
                }
                for (auto* line : lines) {
                    EXPECT_FALSE(line->labelRect().intersects(line->valueRect())) << context;
                    EXPECT_LE(line->valueRect().right(), line->width() + 0.5) << context;
                    EXPECT_GE(line->valueRect().left(), -0.5) << context;
                }
                // Grid and table as ruled.
                auto* cards = column->moduleCards();
                // Four columns exactly while every header fits a quarter of the width.
                const double quarter = (cards->width() - 3 * ModuleCards::spacing) / 4;
                bool allFit = true;
                for (const auto& card : cards->cards()) {
                    allFit = allFit && ModuleCards::headerFits(card, quarter, cards->locale());
                }
                EXPECT_EQ(cards->columns(), allFit ? 4 : 2) << context;
                EXPECT_EQ(cards->height(), cards->heightForWidth(cards->width())) << context;
                auto* rows = column->findings()->rows();
                ASSERT_FALSE(column->findings()->isHidden()) << context;
                EXPECT_EQ(rows->showsMeter(), width >= 1000) << context;
                const auto at = rows->columns(rows->buttonRect(0));
                EXPECT_GE(at.size.width(),
                          QFontMetricsF(Typography::monospaced(12)).horizontalAdvance(rows->rows()[0].size) - 0.5)
                    << context << ": sizes are never cut";
                EXPECT_FALSE(at.name.intersects(at.module)) << context;
            }
        }
    }
}

// The lifetime card's facts, exactly.

TEST(LifetimeCardFacts, InTheirOrderWithTheMonthInDigits) {
    const QString dot = QStringLiteral(" \u00B7 ");
    const QString zero =
        QString::fromStdString(duruzivoza::ByteCountText::file(0, duruzivoza::ByteCountText::Zero::digits));
    auto totals = duruzivoza::RemovalTotals::empty();
    totals.itemCount = 1;
    totals.bytes = 10;
    // No application, nothing this month, no first removal: it ends with the month.
    EXPECT_EQ(LifetimeCard::facts(totals),
              qL("ui.item_count", 1) + dot + qL("overview.lifetime.month", zero.toStdString()));
    // Applications sit between the items and the month; the first removal comes last.
    totals.applicationCount = 2;
    totals.bytesThisMonth = 1'500'000;
    totals.firstRemoval = std::chrono::system_clock::time_point(std::chrono::hours(480000));
    EXPECT_EQ(LifetimeCard::facts(totals),
              qL("ui.item_count", 1) + dot + qL("overview.lifetime.apps", 2) + dot +
                  qL("overview.lifetime.month", sectionBytes(1'500'000)) + dot +
                  qL("overview.lifetime.first",
                     LifetimeCard::dateText(*totals.firstRemoval, LifetimeCard::DateStyle::longDate).toStdString()));
}
