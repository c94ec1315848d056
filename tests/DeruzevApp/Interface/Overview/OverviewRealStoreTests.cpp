// The overview's sections over the real store: the registry's disk cleaners
// read a generated home, and what the hero figures, module cards, findings
// and disk shelf show is checked against the store's own figures.
#include "AppComposition.h"
#include "DeruzevApp/Interface/QuietReveal.h"
#include "DeruzevApp/Interface/WidgetText.h"
#include "DeruzevApp/Support/EventLoop.h"
#include "DeruzevApp/Support/ScopedVariable.h"
#include "DeruzevApp/Support/StoreFixture.h"
#include "Interface/Cleanup/CleanupTabView.h"
#include "Interface/Design/Components.h"
#include "Interface/Overview/DiskShelf.h"
#include "Interface/Overview/FindingsTable.h"
#include "Interface/Overview/ModuleCards.h"
#include "Interface/Overview/ReclaimCard.h"
#include "Interface/Overview/StatLine.h"
#include "Modules/Cache/CacheCleaner.h"
#include "Modules/ProjectArtifacts/ProjectTrees.h"
#include "Store/Modules/CleanerModules.h"
#include "Store/Modules/ScanModule.h"
#include "Store/Overview/HeroStat.h"
#include "Store/Overview/ModuleRanking.h"
#include "Store/Sessions/ScanSession.h"
#include "Store/Sessions/StoreFigures.h"
#include "Store/Sessions/VolumeSession.h"
#include "Store/Settings/Preferences.h"
#include "Store/Shell/WindowState.h"
#include "Store/Text/StoreTexts.h"
#include "Support/Localization.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <mutex>

using namespace deruzev;
using namespace deruzev::test;
using duruzivoza::ResourceDimension;
namespace fs = std::filesystem;

namespace {

// A home the disk cleaners find things in: caches in ~/.cache (one of them a
// large tree), a stale JavaScript project and an item in the Trash.
void generateHome(const duruzivoza::test::TemporaryFolder& folder, int largeTreeFiles) {
    folder.write("home/.cache/pip/http/wheel.bin", std::string(64 * 1024, 'p'));
    folder.write("home/.cache/thumbnails/normal/a.png", std::string(16 * 1024, 't'));
    for (int shard = 0; shard * 100 < largeTreeFiles; ++shard) {
        const auto shardFolder = "home/.cache/large/shard-" + std::to_string(shard) + "/";
        for (int file = 0; file < 100 && shard * 100 + file < largeTreeFiles; ++file) {
            folder.write(shardFolder + "f" + std::to_string(file), std::string(512, 'l'));
        }
    }
    const auto project = duruzivoza::test::nodeProject(folder, "home/code/web", 40 * 1024);
    duruzivoza::test::dateTree(project, std::chrono::system_clock::now() - std::chrono::hours(24 * 400));
    folder.write("home/.local/share/Trash/files/old.txt", std::string(8 * 1024, 'o'));
    folder.write("home/.local/share/Trash/info/old.txt.trashinfo",
                 "[Trash Info]\nPath=/old.txt\nDeletionDate=2020-01-01T00:00:00\n");
}

// The composition over the generated home: the registry's landed disk
// cleaners that read the home alone, the cache cleaner's temporary folders
// inside the test folder, the live volume reader.
struct RealOverview {
    duruzivoza::test::TemporaryFolder folder;
    fs::path home = folder.folder("home");
    ScopedVariable homeVariable{"HOME", home.string()};
    ScopedVariable data{"XDG_DATA_HOME", (home / ".local/share").string()};
    ScopedVariable cache{"XDG_CACHE_HOME", (home / ".cache").string()};
    struct Answered {
        std::mutex mutex;
        std::vector<duruzivoza::VolumeReading> volumes;
    };
    std::shared_ptr<Answered> answered = std::make_shared<Answered>();
    AppObjects objects;
    std::unique_ptr<WindowState> windowState;

    explicit RealOverview(int largeTreeFiles) {
        generateHome(folder, largeTreeFiles);
        CompositionParts parts;
        parts.settingsFolder = folder / "settings";
        parts.homeDirectory = home;
        parts.removalLog = std::make_shared<duruzivoza::RemovalLog>(folder / "log", duruzivoza::DayFormatter::shared(),
                                                                    duruzivoza::systemClock());
        parts.storeParts = quietParts({});
        parts.storeParts.homeDirectory = home;
        const auto live = CompositionSteps::liveStoreParts(CleanerStore::Parts());
        parts.storeParts.listedVolumes = live.listedVolumes;
        // The live volume reader, noting what it answered the store last.
        parts.storeParts.volumeReadings = [read = live.volumeReadings, answered = answered] {
            auto volumes = read();
            std::lock_guard lock(answered->mutex);
            answered->volumes = volumes;
            return volumes;
        };
        const auto& registry = CompositionSteps::moduleMakers();
        parts.makers = {
            {ScanModule::cache,
             [home = home, root = folder.folder("root"), temporary = folder.folder("tmp")](const Preferences& p) {
                 return std::shared_ptr<const duruzivoza::Cleaner>(std::make_shared<duruzivoza::CacheCleaner>(
                     home, root, std::vector<fs::path>{temporary}, p.temporaryThresholds(), p.scansProtectedFolders()));
             }},
            {ScanModule::userJunk, registry.at(ScanModule::userJunk)},
            {ScanModule::aiResidue, registry.at(ScanModule::aiResidue)},
            {ScanModule::projectArtifacts, registry.at(ScanModule::projectArtifacts)},
        };
        objects = composeApplication(std::move(parts));
        windowState = std::make_unique<WindowState>(*objects.defaults);
    }
    CleanerStore& store() { return *objects.store; }

    // A full scan, then the modules that measure after it.
    bool scan() {
        auto& store = *objects.store;
        return scanToEnd(store) && runUntil([&] {
                   return store.scan().remeasuringModuleIDs().empty() &&
                          std::none_of(
                              store.scan().modules().begin(), store.scan().modules().end(),
                              [](const auto& module) { return module.state.kind() == ModuleState::Kind::scanning; });
               });
    }
};

} // namespace

TEST(OverviewRealStore, AfterAScanTheSectionsShowTheStoresFigures) {
    RealOverview f(300);
    auto& store = f.store();
    ReclaimCard card(store, f.objects.preferences.get(), *f.windowState, Timers::live());
    ModuleCards cards(store, *f.windowState, Timers::live());
    FindingsTable findings(store, *f.windowState, Timers::live());
    DiskShelf shelf(store, Timers::live());
    card.resize(900, 700);
    cards.resize(1000, cards.heightForWidth(1000));
    findings.resize(1000, 400);
    ASSERT_TRUE(f.scan());
    settle();

    // Hero figures: the store's disk totals, in kind order.
    const auto& lines = card.statLines();
    ASSERT_EQ(lines.size(), 4u);
    const std::vector<duruzivoza::EstimateTotal> totals = {store.figures().selectedBytes(ResourceDimension::disk),
                                                           store.figures().unselectedBytes(ResourceDimension::disk),
                                                           store.figures().unavailableBytes(ResourceDimension::disk),
                                                           store.figures().otherVolumeBytes(ResourceDimension::disk)};
    EXPECT_GT(totals[0].bytes + totals[1].bytes, 0) << "the generated home holds findings";
    for (std::size_t index = 0; index < lines.size(); ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(lines[index]->stat().id, HeroStat::allKinds()[index]);
        if (lines[index]->stat().isStated) {
            EXPECT_EQ(lines[index]->stat().value, formatted(totals[index]));
        }
    }
    EXPECT_TRUE(lines[0]->stat().isStated);
    EXPECT_TRUE(lines[1]->stat().isStated);

    // Module cards: the cleanup modules by their bytes, the meters against the largest.
    std::vector<std::pair<std::string, std::int64_t>> expected;
    for (const auto& module : store.scan().modules(AppTab::cleanup)) {
        expected.emplace_back(module.id, StoreFigures::estimatedBytes(std::vector<CleanerStore::Module>{module}).bytes);
    }
    std::stable_sort(expected.begin(), expected.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    expected.resize(std::min<std::size_t>(expected.size(), ModuleRanking::cardCount));
    ASSERT_EQ(cards.cards().size(), expected.size());
    ASSERT_GE(expected.size(), 2u);
    const double largest = static_cast<double>(std::max<std::int64_t>(1, expected.front().second));
    EXPECT_GT(expected[1].second, 0) << "two modules found something";
    for (std::size_t index = 0; index < expected.size(); ++index) {
        SCOPED_TRACE(expected[index].first);
        const auto& shown = cards.cards()[index];
        EXPECT_EQ(shown.moduleID, expected[index].first);
        const auto parts = byteParts(expected[index].second);
        EXPECT_EQ(shown.figure, qtText(parts.count));
        EXPECT_EQ(shown.unit, std::optional<QString>(qtText(parts.unit)));
        EXPECT_DOUBLE_EQ(shown.fraction, static_cast<double>(expected[index].second) / largest);
    }

    // Findings: the store's biggest categories, each with its size.
    const auto categories = store.figures().biggestCategories(FindingsTable::categoryLimit);
    ASSERT_TRUE(findings.isShown());
    const auto& rows = findings.rows()->rows();
    ASSERT_EQ(rows.size(), categories.size());
    ASSERT_GE(rows.size(), 2u);
    const double largestGroup = static_cast<double>(std::max<std::int64_t>(1, categories.front().totalBytes.bytes));
    for (std::size_t index = 0; index < rows.size(); ++index) {
        SCOPED_TRACE(categories[index].id);
        EXPECT_EQ(rows[index].groupID, categories[index].id);
        EXPECT_EQ(rows[index].moduleID, categories[index].moduleID);
        EXPECT_EQ(rows[index].size, qtText(formatted(categories[index].totalBytes)));
        EXPECT_DOUBLE_EQ(rows[index].fraction, static_cast<double>(categories[index].totalBytes.bytes) / largestGroup);
    }

    // The shelf: what the live volume reader listed, or absent below two.
    const auto read = [&] {
        std::lock_guard lock(f.answered->mutex);
        return f.answered->volumes;
    }();
    ASSERT_EQ(store.volume().volumes().size(), read.size());
    EXPECT_EQ(shelf.isShown(), read.size() >= 2);
    if (shelf.isShown()) {
        ASSERT_EQ(shelf.rows().size(), read.size());
        for (std::size_t index = 0; index < read.size(); ++index) {
            EXPECT_EQ(shelf.rows()[index].id, QString::fromStdString(read[index].id()));
        }
    }
}

TEST(OverviewRealStore, AFindingsRowOpensTheCleanupTabWithItsGroupInTheSideDetail) {
    RealOverview f(0);
    auto& store = f.store();
    ASSERT_TRUE(f.scan());
    FindingsTable findings(store, *f.windowState, Timers::live());
    CleanupTabView tab(
        store, *f.windowState, [] {}, ActivityClock(Timers::live()), Timers::live(),
        std::make_shared<test::QuietReveal>());
    tab.resize(1100, 760);
    tab.show();
    settle();
    ASSERT_TRUE(findings.isShown());
    const auto& rows = findings.rows()->rows();
    const std::size_t last = rows.size() - 1;
    const auto wanted = GroupReference{rows[last].moduleID, rows[last].groupID};
    findings.rows()->press(last);
    EXPECT_EQ(f.windowState->sidebarSelection(), SidebarSelection::ofTab(AppTab::cleanup));
    ASSERT_TRUE(runUntil([&] { return tab.detail() == std::optional<GroupReference>(wanted); }));
}

TEST(OverviewRealStore, StopDuringTheScanOfALargeTreeEndsAsStopped) {
    RealOverview f(6000);
    auto& store = f.store();
    ReclaimCard card(store, f.objects.preferences.get(), *f.windowState, Timers::live());
    bool ended = false;
    store.scan().refresh([&] { ended = true; });
    ASSERT_TRUE(store.scan().isScanning());
    // The scan button is Stop while the scan runs.
    card.refresh();
    card.scanButton()->click();
    ASSERT_TRUE(runUntil([&] { return ended; }));
    EXPECT_EQ(store.scan().scanStatus(), ScanStatus::stopped);
    settle();
    EXPECT_EQ(card.headlineLabel()->text(), qtText(duruzivoza::L("ui.scan_stopped")));
}
