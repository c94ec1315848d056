// The overview's reclaim card over the scan status: headline, last-scan line,
// hero figures, buttons, disk line and routine row.
#include "DeruzevApp/Interface/FrameFixture.h"
#include "DeruzevApp/Interface/WidgetText.h"
#include "DeruzevApp/Support/EventLoop.h"
#include "Interface/Design/Components.h"
#include "Interface/Design/SymbolGlyph.h"
#include "Interface/Frame/ScanFeed.h"
#include "Interface/Overview/ReclaimCard.h"
#include "Interface/Overview/StatLine.h"
#include "Interface/Readings/DiskRing.h"
#include "Model/CleanupGroups.h"
#include "Store/Sessions/CleanupSession.h"
#include "Store/Sessions/ScanSession.h"
#include "Store/Sessions/SelectionSession.h"
#include "Store/Sessions/StoreFigures.h"
#include "Store/Sessions/VolumeSession.h"
#include "Store/Settings/Preferences.h"
#include "Store/Text/RelativeAge.h"
#include "Store/Text/StoreTexts.h"
#include "Support/ByteCountText.h"
#include "Support/Localization.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLayout>
#include <QPushButton>

using namespace deruzev;
using namespace deruzev::test;
using duruzivoza::CleanupItem;
using duruzivoza::EstimateTotal;
using duruzivoza::RiskTier;

namespace {

std::string cardBytes(std::int64_t count) {
    return duruzivoza::ByteCountText::file(count, duruzivoza::ByteCountText::Zero::digits);
}

CleanupItem cardGrouped(std::string id, std::string group, std::int64_t size, RiskTier risk = RiskTier::on) {
    auto made = item(std::move(id), risk, size);
    made.groupID = std::move(group);
    return made;
}

CleanerStore::Module cacheRow(ModuleState state = ModuleState::ready()) {
    auto row = moduleRow("cache", std::move(state));
    row.items = {cardGrouped("a", "cache.group.xcode", 1'500'000),
                 cardGrouped("b", "cache.group.simulator", 2'000'000)};
    return row;
}

struct CardFixture : FrameFixture {
    Preferences preferences{defaults};
    std::chrono::system_clock::time_point now = wallStart;
    std::unique_ptr<ReclaimCard> card;

    CardFixture() { store.volume().setVolumesForTesting(std::filesystem::path("/"), {"/"}); }
    ReclaimCard& make() {
        card = std::make_unique<ReclaimCard>(store, &preferences, windowState, timers, [this] { return now; });
        card->resize(760, card->sizeHint().height());
        return *card;
    }
    std::vector<bool> stated() const {
        std::vector<bool> flags;
        for (auto* line : card->statLines()) {
            flags.push_back(line->stat().isStated);
        }
        return flags;
    }
};

} // namespace

TEST(ReclaimCard, BeforeTheFirstScan) {
    CardFixture fixture;
    auto& card = fixture.make();
    EXPECT_EQ(card.headlineLabel()->text(), qL("ui.no_scan_yet"));
    EXPECT_TRUE(card.lastScanLabel()->isHidden());
    EXPECT_EQ(fixture.stated(), (std::vector<bool>{false, false, false, false}));
    EXPECT_EQ(card.scanButton()->text(), qL("ui.scan_now"));
    EXPECT_TRUE(card.scanButton()->isEnabled());
    EXPECT_EQ(card.cleanButton()->text(), qL("ui.clean"));
    EXPECT_FALSE(card.cleanButton()->isEnabled());
    EXPECT_TRUE(card.cleanButton()->isHidden()) << "nothing to clean: no button";
    EXPECT_TRUE(card.routineLabel()->isHidden());
    EXPECT_TRUE(card.saveButton()->isHidden());
    EXPECT_FALSE(card.feed()->isOpen());
    EXPECT_EQ(card.ring()->diameter(), ReclaimCard::ringDiameter);
    EXPECT_FALSE(card.ring()->showsLegend());

    // A record of an earlier launch: its age and its safe and waiting totals.
    LastScan last;
    last.finishedAt = std::chrono::time_point_cast<std::chrono::microseconds>(fixture.now - std::chrono::hours(2));
    last.safe = EstimateTotal{3'000, false};
    last.waiting = EstimateTotal{0, true};
    fixture.store.scan().setLastScanForTesting(last);
    EXPECT_FALSE(card.lastScanLabel()->isHidden());
    EXPECT_EQ(card.lastScanLabel()->text(),
              qL("overview.last_scan", RelativeAge::text(fixture.now - std::chrono::hours(2), fixture.now),
                 cardBytes(3'000), duruzivoza::L("ui.at_least", cardBytes(0))));
}

TEST(ReclaimCard, TheCardFollowsTheScanStatus) {
    struct Case {
        const char* name;
        bool scanning;
        bool stopped;
        bool scanned;
        QString headline;
        QString scanLabel;
        bool lastScanShown;
    };
    auto measuring = cacheRow(ModuleState::scanning());
    const std::vector<Case> cases{
        {"scanning", true, false, false, qL("ui.scanning.module", 1, 2, measuring.title), qL("ui.stop"), true},
        {"done", false, false, true, qL("ui.scan_done"), qL("ui.rescan"), false},
        {"stopped before any result", false, true, false, qL("ui.scan_stopped"), qL("ui.scan_now"), false},
        {"stopped", false, true, true, qL("ui.scan_stopped"), qL("ui.rescan"), false},
    };
    for (const auto& c : cases) {
        CardFixture fixture;
        LastScan last;
        last.finishedAt = std::chrono::time_point_cast<std::chrono::microseconds>(fixture.now);
        fixture.store.scan().setLastScanForTesting(last);
        fixture.store.scan().setModulesForTesting({measuring, moduleRow("docker", ModuleState::scanning())});
        fixture.store.scan().setBookkeepingForTesting(
            {}, c.scanning ? std::set<std::string>{"cache"} : std::set<std::string>{}, {});
        fixture.store.scan().setIsScanningForTesting(c.scanning);
        fixture.store.scan().setWasStoppedForTesting(c.stopped);
        fixture.store.scan().setHasScannedForTesting(c.scanned);
        auto& card = fixture.make();
        EXPECT_EQ(card.headlineLabel()->text(), c.headline) << c.name;
        EXPECT_EQ(card.scanButton()->text(), c.scanLabel) << c.name;
        EXPECT_TRUE(card.scanButton()->isEnabled()) << c.name;
        EXPECT_FALSE(card.cleanButton()->isEnabled()) << c.name << ": nothing selected";
        EXPECT_EQ(!card.lastScanLabel()->isHidden(), c.lastScanShown) << c.name;
        EXPECT_EQ(card.feed()->isOpen(), c.scanning) << c.name;
    }
    // Scanning with no module being measured.
    CardFixture fixture;
    fixture.store.scan().setIsScanningForTesting(true);
    EXPECT_EQ(ReclaimCard::headline(fixture.store), duruzivoza::L("ui.scanning"));
}

TEST(ReclaimCard, CleanPlansTheDiskAndBothButtonsWaitWhileACleanupRuns) {
    CardFixture fixture;
    fixture.store.scan().setModulesForTesting({cacheRow()});
    fixture.store.scan().setHasScannedForTesting(true);
    fixture.store.selection().setSelectedItemIDsForTesting({"a"});
    auto& card = fixture.make();
    const auto selected = fixture.store.figures().selectedBytes(duruzivoza::ResourceDimension::disk);
    EXPECT_EQ(selected.bytes, 1'500'000);
    EXPECT_EQ(card.cleanButton()->text(), qL("ui.clean_bytes", formatted(selected)));
    EXPECT_TRUE(card.cleanButton()->isEnabled());
    EXPECT_EQ(card.ring()->figures().reclaimable, selected) << "the ring and the button read the same total";
    EXPECT_EQ(fixture.stated(), (std::vector<bool>{true, true, false, false}));

    card.cleanButton()->click();
    ASSERT_TRUE(std::holds_alternative<CleanupPhase::Review>(fixture.store.cleanup().cleanupPhase().value));
    EXPECT_EQ(std::get<CleanupPhase::Review>(fixture.store.cleanup().cleanupPhase().value).plan.entries.size(), 1u);

    fixture.store.cleanup().setCleanupPhaseForTesting(CleanupPhase{CleanupPhase::Running{}});
    EXPECT_FALSE(card.cleanButton()->isEnabled());
    EXPECT_FALSE(card.scanButton()->isEnabled());
}

TEST(ReclaimCard, TheUnselectedFigureOpensTheCleanupTabOnlyWhenStated) {
    CardFixture fixture;
    fixture.windowState.setSidebarSelection(SidebarSelection::ofTab(AppTab::overview));
    fixture.store.scan().setModulesForTesting({cacheRow()});
    auto& card = fixture.make();
    StatLine* unselected = card.statLines()[1];
    ASSERT_EQ(unselected->stat().id, HeroStat::Kind::unselected);
    EXPECT_FALSE(unselected->opens()) << "never scanned: not stated";
    unselected->click();
    EXPECT_EQ(fixture.windowState.sidebarSelection(), SidebarSelection::ofTab(AppTab::overview));

    fixture.store.scan().setHasScannedForTesting(true);
    EXPECT_TRUE(unselected->opens());
    EXPECT_TRUE(card.statLines()[0]->stat().isStated);
    EXPECT_FALSE(card.statLines()[0]->opens()) << "only the unselected figure leads anywhere";
    unselected->click();
    EXPECT_EQ(fixture.windowState.sidebarSelection(), SidebarSelection::ofTab(AppTab::cleanup));
}

TEST(ReclaimCard, TheDiskLineAndItsDot) {
    CardFixture fixture;
    auto& card = fixture.make();
    // Capacity known (the quiet store reads 100 free of 1000), nothing removed: no dot.
    fixture.store.open(false);
    ASSERT_TRUE(runUntil([&] { return fixture.store.volume().totalBytes().has_value(); }));
    EXPECT_FALSE(card.diskLabel()->isHidden());
    EXPECT_EQ(card.diskLabel()->text(), qL("overview.meta.disk", cardBytes(900), cardBytes(100)));
    EXPECT_TRUE(card.dotLabel()->isHidden());
    EXPECT_TRUE(card.lifetimeButton()->isHidden());

    // Something removed: "·" and the lifetime link, which leads to the history.
    auto totals = duruzivoza::RemovalTotals::empty();
    totals.itemCount = 3;
    totals.bytes = 7'000'000;
    fixture.store.cleanup().setRemovalTotalsForTesting(totals);
    EXPECT_FALSE(card.dotLabel()->isHidden());
    EXPECT_EQ(card.dotLabel()->text(), QStringLiteral("·"));
    ASSERT_FALSE(card.lifetimeButton()->isHidden());
    EXPECT_EQ(card.lifetimeButton()->accessibleName(), qL("overview.meta.lifetime", cardBytes(7'000'000)));
    card.lifetimeButton()->click();
    EXPECT_EQ(fixture.windowState.sidebarSelection(), SidebarSelection::history());

    // Capacity not read but removals known: the line holds the lifetime alone.
    CleanerStore unread{quietParts({})};
    unread.cleanup().setRemovalTotalsForTesting(totals);
    const auto line = ReclaimCard::diskLine(unread);
    EXPECT_FALSE(line.disk);
    EXPECT_EQ(line.lifetime, duruzivoza::L("overview.meta.lifetime", cardBytes(7'000'000)));
    // Shown, that line has no dot before the lifetime link: a dot never stands alone.
    ReclaimCard unreadCard(unread, &fixture.preferences, fixture.windowState, fixture.timers);
    EXPECT_TRUE(unreadCard.dotLabel()->isHidden());
    EXPECT_FALSE(unreadCard.lifetimeButton()->isHidden());
    // Items 0 with bytes: nothing removed as far as the line goes.
    totals.itemCount = 0;
    unread.cleanup().setRemovalTotalsForTesting(totals);
    EXPECT_FALSE(ReclaimCard::diskLine(unread).lifetime);
}

TEST(ReclaimCard, AFinishedScanTellsItsLength) {
    auto cleaner = std::make_shared<FakeCleaner>();
    cleaner->moduleID = "cache";
    CardFixture fixture;
    CleanerStore store{quietParts([cleaner] { return CleanerStore::CleanerList{cleaner}; })};
    ReclaimCard card(store, &fixture.preferences, fixture.windowState, Timers::live());
    ASSERT_TRUE(scanToEnd(store));
    ASSERT_TRUE(store.scan().lastScanDuration());
    EXPECT_EQ(card.headlineLabel()->text(),
              qL("ui.scan_done.took", ScanDuration::formatted(*store.scan().lastScanDuration())));
    EXPECT_TRUE(card.lastScanLabel()->isHidden()) << "a fresh result replaces the last scan's line";
    EXPECT_EQ(card.scanButton()->text(), qL("ui.rescan"));
}

TEST(ReclaimCard, SavingAndForgettingARoutine) {
    CardFixture fixture;
    fixture.store.scan().setModulesForTesting({cacheRow()});
    fixture.store.scan().setHasScannedForTesting(true);
    auto& card = fixture.make();
    EXPECT_TRUE(card.saveButton()->isHidden()) << "nothing selected, no routine";

    fixture.store.selection().setSelectedItemIDsForTesting({"b"});
    ASSERT_FALSE(card.saveButton()->isHidden());
    card.saveButton()->click();
    EXPECT_EQ(fixture.preferences.routineGroupIDs(), (std::set<std::string>{"cache.group.simulator"}));
    EXPECT_FALSE(card.routineLabel()->isHidden());
    EXPECT_EQ(card.routineLabel()->text(),
              qL("routine.saved", duruzivoza::CleanupGroups::title(std::string_view("cache.group.simulator"))));
    // The saved routine's line opens with its bookmark, before the text.
    EXPECT_FALSE(card.routineSymbol()->isHidden());
    EXPECT_EQ(card.routineSymbol()->name(), QStringLiteral("bookmark.fill"));
    auto* row = card.routineSymbol()->parentWidget()->layout();
    EXPECT_LT(row->indexOf(card.routineSymbol()), row->indexOf(card.routineLabel()));
    EXPECT_TRUE(card.saveButton()->isHidden());

    // The routine's groups are gone from the disk dimension.
    fixture.store.scan().setModulesForTesting({moduleRow("cache")});
    EXPECT_EQ(card.routineLabel()->text(), qL("routine.saved.nothing_found"));
    ASSERT_FALSE(card.forgetButton()->isHidden());
    card.forgetButton()->click();
    EXPECT_TRUE(fixture.preferences.routineGroupIDs().empty());
    EXPECT_TRUE(card.routineLabel()->isHidden());
    EXPECT_TRUE(card.routineSymbol()->isHidden());
}

TEST(ReclaimCard, StopOnlyStopsTheRunningScanWhichThenReadsStopped) {
    auto gate = std::make_shared<Gate>();
    auto cleaner = std::make_shared<FakeCleaner>();
    cleaner->moduleID = "cache";
    cleaner->gate = gate;
    duruzivoza::test::TemporaryFolder folder;
    UserDefaults defaults{folder / "settings"};
    Preferences preferences{defaults};
    WindowState windowState{defaults};
    CleanerStore store{quietParts([cleaner] { return CleanerStore::CleanerList{cleaner}; })};
    ReclaimCard card(store, &preferences, windowState, Timers::live());
    store.scan().startRefresh();
    ASSERT_TRUE(runUntil([&] { return store.scan().isScanning(); }));
    EXPECT_EQ(card.scanButton()->text(), qL("ui.stop"));
    const auto selectionBefore = windowState.sidebarSelection();
    card.scanButton()->click();
    EXPECT_FALSE(store.cleanup().cleanupPhase().isRunning());
    EXPECT_EQ(windowState.sidebarSelection(), selectionBefore);
    ASSERT_TRUE(runUntil([&] { return !store.scan().isScanning(); }));
    EXPECT_EQ(card.headlineLabel()->text(), qL("ui.scan_stopped"));
    EXPECT_EQ(card.scanButton()->text(), store.scan().hasScanned() ? qL("ui.rescan") : qL("ui.scan_now"));
    EXPECT_TRUE(card.lastScanLabel()->isHidden());
}
