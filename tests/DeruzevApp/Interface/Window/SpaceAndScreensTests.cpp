#include "DeruzevApp/Interface/DiskMapPageFixture.h"
#include "DeruzevApp/Interface/FrameFixture.h"
#include "DeruzevApp/Interface/LayoutLanguages.h"
#include "Interface/Cleanup/CleanupTabView.h"
#include "Interface/Cleanup/ModuleFooter.h"
#include "Interface/Cleanup/ModulePane.h"
#include "Interface/Design/Components.h"
#include "Interface/DiskMap/DiskMapModuleView.h"
#include "Interface/DiskMap/DiskMapPageParts.h"
#include "Interface/Frame/CleanupBar.h"
#include "Interface/Frame/PanePicker.h"
#include "Interface/Frame/ScanPlaceholder.h"
#include "Interface/Memory/MemoryTabView.h"
#include "Interface/Overview/OverviewTabView.h"
#include "Interface/Window/DetailScreens.h"
#include "Interface/Window/SpaceTabView.h"
#include "Store/Sessions/ScanSession.h"
#include "Store/Sessions/SelectionSession.h"
#include "Support/Localization.h"

#include <gtest/gtest.h>

using namespace deruzev;
using namespace deruzev::test;

namespace {

std::unique_ptr<SpaceTabView> spaceTab(FrameFixture& fixture) {
    return std::make_unique<SpaceTabView>(
        fixture.store, fixture.windowState, [] {}, fixture.clock(), std::make_shared<QuietReveal>());
}

std::unique_ptr<SpaceTabView> spaceTab(DiskMapPageFixture& fixture) {
    return std::make_unique<SpaceTabView>(
        fixture.store, fixture.windowState, [] {}, fixture.clock(), std::make_shared<QuietReveal>(),
        fixture.tabParts());
}

// A row with one selected, removable item, so that its cleanup bar offers a figure.
CleanerStore::Module rowWithItem(std::string id) {
    auto row = moduleRow(std::move(id));
    duruzivoza::CleanupItem item;
    item.id = row.id + ".item";
    item.title = "item";
    row.items.push_back(item);
    return row;
}

} // namespace

TEST(SpaceTabView, LaunchShowsTheDiskMapAndTheOtherChoicePersists) {
    DiskMapPageFixture fixture;
    fixture.store.scan().setModulesForTesting({moduleRow("disk-map"), moduleRow("large-and-duplicate")});
    EXPECT_EQ(SpaceTabView::diskMapModuleID(), "disk-map");
    auto view = spaceTab(fixture);
    EXPECT_EQ(view->paneID(), "disk-map");
    auto* map = qobject_cast<DiskMapModuleView*>(view->scaffold()->content());
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->module().id, "disk-map");
    EXPECT_EQ(view->scaffold()->footer(), nullptr);

    view->picker()->choose(1);
    EXPECT_NE(qobject_cast<ModulePane*>(view->scaffold()->content()), nullptr);
    EXPECT_NE(qobject_cast<ModuleFooter*>(view->scaffold()->footer()), nullptr);
    view.reset();
    view = spaceTab(fixture);
    EXPECT_EQ(view->paneID(), "large-and-duplicate");
    EXPECT_NE(qobject_cast<ModulePane*>(view->scaffold()->content()), nullptr);
}

TEST(SpaceTabView, BeforeTheFirstScanBothPanesShowTheDrivePlaceholder) {
    FrameFixture fixture; // the store lists no modules yet
    auto view = spaceTab(fixture);
    for (int pane = 0; pane < 2; ++pane) {
        view->picker()->choose(pane);
        auto* placeholder = qobject_cast<ScanPlaceholder*>(view->scaffold()->content());
        ASSERT_NE(placeholder, nullptr) << pane;
        EXPECT_EQ(placeholder->restingSymbolName(), QStringLiteral("internaldrive")) << pane;
        EXPECT_FALSE(placeholder->button()->isHidden()) << pane;
        EXPECT_EQ(view->scaffold()->footer(), nullptr) << pane;
        EXPECT_EQ(view->scaffold()->rescanButton(), nullptr) << pane;
    }
}

TEST(SpaceTabView, OpeningTheWaitingPaneStartsItsMeasurement) {
    FrameFixture fixture;
    fixture.store.scan().setModulesForTesting(
        {moduleRow("disk-map", ModuleState::ready()), moduleRow("large-and-duplicate", ModuleState::scanning())});
    fixture.store.scan().setIsScanningForTesting(true);
    fixture.windowState.setPaneModuleIDs({{AppTab::space, "large-and-duplicate"}});
    auto view = spaceTab(fixture);
    std::vector<std::vector<std::string>> rescans;
    recordRescans(*view->scaffold(), rescans);
    view->show();
    settle();
    ASSERT_EQ(rescans.size(), 1u);
    EXPECT_EQ(rescans[0], std::vector<std::string>{"large-and-duplicate"});
}

TEST(SpaceTabView, TheDiskMapsHandOverOpensThroughTheWindowState) {
    DiskMapPageFixture fixture;
    const auto listed = fixture.rootFolder / "big.iso";
    auto large = moduleRow("large-and-duplicate");
    duruzivoza::CleanupItem item;
    item.id = "large.1";
    item.groupID = "large.files";
    item.title = "big.iso";
    item.path = listed;
    item.risk = duruzivoza::RiskTier::on;
    large.items.push_back(item);
    fixture.store.scan().setModulesForTesting({moduleRow("disk-map"), large});
    fixture.survey->keep(treeOf(folderNode(fixture.rootFolder, {fileNode(listed, 100)}), 1));
    fixture.model->read();
    fixture.windowState.setSidebarSelection(SidebarSelection::ofTab(AppTab::space));
    auto view = spaceTab(fixture);
    auto* map = qobject_cast<DiskMapModuleView*>(view->scaffold()->content());
    ASSERT_NE(map, nullptr);
    fixture.model->select(fileNode(listed, 100));
    ASSERT_TRUE(runUntil([&] { return map->handover().has_value(); }));
    map->selection()->handoverButton()->click(); // rebuilds the tab from inside the page's own button
    settle();
    EXPECT_EQ(fixture.windowState.paneModuleIDs().at(AppTab::space), "large-and-duplicate");
    ASSERT_TRUE(fixture.windowState.focus().has_value());
    EXPECT_EQ(fixture.windowState.focus()->moduleID, "large-and-duplicate");
    EXPECT_EQ(fixture.windowState.focus()->groupID, std::optional<std::string>("large.files"));
    EXPECT_NE(qobject_cast<ModulePane*>(view->scaffold()->content()), nullptr);
}

TEST(DetailScreens, EverySelectionHasItsScreen) {
    FrameFixture fixture;
    fixture.store.scan().setModulesForTesting({moduleRow("cache"), moduleRow("disk-map")});
    int accessOpened = 0;
    const DetailScreenParts parts{&fixture.store, &fixture.windowState, [&] { ++accessOpened; }, fixture.clock(),
                                  std::make_shared<QuietReveal>()};
    for (const auto tab : AppTabs::allCases()) {
        std::unique_ptr<QWidget> screen(makeDetailScreen(SidebarSelection::ofTab(tab), parts));
        ASSERT_NE(screen, nullptr);
        const TabScaffold* scaffold = qobject_cast<TabScaffold*>(screen.get());
        if (auto* panedView = qobject_cast<PanedTabView*>(screen.get())) {
            scaffold = panedView->scaffold();
        }
        if (auto* cleanup = qobject_cast<CleanupTabView*>(screen.get())) {
            scaffold = cleanup->scaffold();
        }
        if (auto* memory = qobject_cast<MemoryTabView*>(screen.get())) {
            scaffold = memory->scaffold();
        }
        if (auto* overview = qobject_cast<OverviewTabView*>(screen.get())) {
            scaffold = overview->scaffold();
        }
        ASSERT_NE(scaffold, nullptr) << AppTabs::rawValue(tab);
        EXPECT_EQ(scaffold->tab(), tab);
        // The cleanup and memory tabs list their modules in one column; the other tabs with modules are paned.
        const bool paned = !AppTabs::moduleIDs(tab).empty() && tab != AppTab::cleanup && tab != AppTab::memory;
        EXPECT_EQ(qobject_cast<PanedTabView*>(screen.get()) != nullptr, paned) << AppTabs::rawValue(tab);
    }
    std::unique_ptr<QWidget> space(makeDetailScreen(SidebarSelection::ofTab(AppTab::space), parts));
    EXPECT_NE(qobject_cast<SpaceTabView*>(space.get()), nullptr);
    // The overview tells the activity of every module.
    std::unique_ptr<QWidget> overview(makeDetailScreen(SidebarSelection::ofTab(AppTab::overview), parts));
    auto* overviewTab = qobject_cast<OverviewTabView*>(overview.get());
    ASSERT_NE(overviewTab, nullptr);
    EXPECT_NE(overviewTab->scaffold()->rescanButton(), nullptr);
    for (const auto& other : {SidebarSelection::history(), SidebarSelection::access()}) {
        std::unique_ptr<QWidget> screen(makeDetailScreen(other, parts));
        EXPECT_NE(screen, nullptr);
    }
    // Every call builds anew.
    std::unique_ptr<QWidget> again(makeDetailScreen(SidebarSelection::ofTab(AppTab::space), parts));
    EXPECT_NE(again.get(), space.get());
}

// The detail area of a 900 by 620 window (the sidebar takes 240).
TEST(DetailScreens, HeaderAndCleanupBarFitAtTheSmallestWindowSize) {
    struct Case {
        const char* language;
        Qt::LayoutDirection direction;
    };
    std::vector<Case> cases{
        {"en", Qt::LeftToRight}, {"tr", Qt::LeftToRight}, {"en", Qt::RightToLeft}, {"tr", Qt::RightToLeft}};
    // The other layout languages in their own direction.
    const auto languages = deruzev::test::layoutLanguages();
    for (const auto& language : languages) {
        if (language != "en" && language != "tr") {
            cases.push_back({language.c_str(), deruzev::test::directionOf(language)});
        }
    }
    for (const auto& c : cases) {
        duruzivoza::Localization::setPreferredLanguage(c.language);
        duruzivoza::Localization::resetForTesting();
        FrameFixture fixture;
        fixture.store.scan().setModulesForTesting({rowWithItem("cache"), rowWithItem("large-and-duplicate")});
        fixture.store.selection().setSelectedItemIDsForTesting({"cache.item", "large-and-duplicate.item"});
        fixture.windowState.setPaneModuleIDs({{AppTab::space, "large-and-duplicate"}});
        const DetailScreenParts parts{&fixture.store, &fixture.windowState, [] {}, fixture.clock(),
                                      std::make_shared<QuietReveal>()};
        for (const auto tab : {AppTab::cleanup, AppTab::space}) {
            const std::string name = std::string(c.language) + " " + std::string(AppTabs::rawValue(tab)) +
                                     (c.direction == Qt::RightToLeft ? " rtl" : " ltr");
            std::unique_ptr<QWidget> screen(makeDetailScreen(SidebarSelection::ofTab(tab), parts));
            screen->setLayoutDirection(c.direction);
            screen->resize(900 - 240, 620);
            screen->show();
            settle();
            TabScaffold* scaffold = nullptr;
            if (auto* paned = qobject_cast<PanedTabView*>(screen.get())) {
                scaffold = paned->scaffold();
            } else if (auto* cleanup = qobject_cast<CleanupTabView*>(screen.get())) {
                scaffold = cleanup->scaffold();
            }
            ASSERT_NE(scaffold, nullptr) << name;
            PageHeader* header = scaffold->header();
            const QRect page = screen->rect();
            const QRectF title = header->titleRect();
            EXPECT_GT(title.width(), 0) << name;
            EXPECT_TRUE(QRectF(header->rect()).contains(title)) << name;
            for (QWidget* part : {scaffold->activityChip(), static_cast<QWidget*>(scaffold->rescanButton())}) {
                ASSERT_NE(part, nullptr) << name;
                EXPECT_TRUE(part->isVisible()) << name;
                const QRect shown(part->mapTo(screen.get(), QPoint(0, 0)), part->size());
                EXPECT_TRUE(page.contains(shown)) << name;
                const QRectF titleOnPage = title.translated(header->mapTo(screen.get(), QPoint(0, 0)));
                EXPECT_FALSE(titleOnPage.intersects(shown)) << name;
            }
            auto* bar = qobject_cast<CleanupBar*>(scaffold->footer());
            if (auto* footer = qobject_cast<ModuleFooter*>(scaffold->footer())) {
                bar = footer->cleanupBar();
            }
            ASSERT_NE(bar, nullptr) << name;
            EXPECT_TRUE(bar->button()->isVisible()) << name;
            EXPECT_GE(bar->button()->width(), CleanupBar::minimumButtonWidth) << name;
            const QRect button(bar->button()->mapTo(screen.get(), QPoint(0, 0)), bar->button()->size());
            EXPECT_TRUE(page.contains(button)) << name;
        }
    }
    duruzivoza::Localization::setPreferredLanguage(std::nullopt);
    duruzivoza::Localization::resetForTesting();
}
