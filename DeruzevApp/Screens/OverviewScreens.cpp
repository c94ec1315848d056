// The screens of live readings: the menu-bar panel and its sections, and the
// overview tab with its gauges and traffic (the network tab has a file of its own).
#include "Access/SystemSettingsPane.h"
#include "AppComposition.h"
#include "DeruzevApp.h"
#include "Interface/Access/AccessSectionView.h"
#include "Interface/Access/PermissionList.h"
#include "Interface/Applications/ApplicationDetail.h"
#include "Interface/Applications/ApplicationPicker.h"
#include "Interface/Applications/ApplicationsTabView.h"
#include "Interface/Applications/LeftoversDetail.h"
#include "Interface/Applications/UninstallBatchDetail.h"
#include "Interface/Applications/UninstallDropTarget.h"
#include "Interface/Cleanup/CleanupSheet.h"
#include "Interface/Cleanup/CleanupTabView.h"
#include "Interface/Cleanup/GroupCard.h"
#include "Interface/Cleanup/GroupDetail.h"
#include "Interface/Cleanup/GroupItemsList.h"
#include "Interface/Cleanup/ModuleFooter.h"
#include "Interface/Cleanup/ModulePane.h"
#include "Interface/Cleanup/PlanReviewView.h"
#include "Interface/Cleanup/RunProgressView.h"
#include "Interface/Cleanup/RunResultView.h"
#include "Interface/Cleanup/TypedConfirmationField.h"
#include "Interface/Design/BlankLine.h"
#include "Interface/Design/BrandMark.h"
#include "Interface/Design/Components.h"
#include "Interface/Design/ConfirmingButton.h"
#include "Interface/Design/ControlPalette.h"
#include "Interface/Design/DesignTokens.h"
#include "Interface/Design/ReadOnlyTextView.h"
#include "Interface/Design/Symbols.h"
#include "Interface/Design/TokenLabel.h"
#include "Interface/DiskMap/DiskMapModuleView.h"
#include "Interface/DiskMap/DiskMapPageParts.h"
#include "Interface/Frame/CleanupBar.h"
#include "Interface/Frame/FileReveal.h"
#include "Interface/Frame/PageColumn.h"
#include "Interface/Frame/RunningCount.h"
#include "Interface/Frame/ScanFeed.h"
#include "Interface/Frame/ScanFootnotes.h"
#include "Interface/Frame/ScanPlaceholder.h"
#include "Interface/Frame/Workspace.h"
#include "Interface/History/HistoryView.h"
#include "Interface/History/LifetimeCard.h"
#include "Interface/Maintenance/MaintenanceTabView.h"
#include "Interface/Memory/DockerMemoryCard.h"
#include "Interface/Memory/MemoryHolderCard.h"
#include "Interface/Memory/MemoryTabView.h"
#include "Interface/Motion/MotionPreference.h"
#include "Interface/Onboarding/OnboardingView.h"
#include "Interface/Overview/OverviewFlow.h"
#include "Interface/Overview/OverviewGauges.h"
#include "Interface/Overview/OverviewTabView.h"
#include "Interface/Panel/MenuAlertsCard.h"
#include "Interface/Panel/MenuContentView.h"
#include "Interface/Panel/MenuMemorySection.h"
#include "Interface/Readings/DiskRing.h"
#include "Interface/Readings/MenuGaugeStrip.h"
#include "Interface/Readings/RingLegend.h"
#include "Interface/Readings/RingReading.h"
#include "Interface/Readings/StatusGrid.h"
#include "Interface/Report/ProblemReportSheet.h"
#include "Interface/Rows/ClamAVSection.h"
#include "Interface/Settings/AutomaticUpdateChecksSwitch.h"
#include "Interface/Settings/AutomaticUpdateInstallsSwitch.h"
#include "Interface/Settings/GeneralSettingsTab.h"
#include "Interface/Settings/LanguageSettingsTab.h"
#include "Interface/Settings/SettingsForm.h"
#include "Interface/Settings/SettingsView.h"
#include "Interface/Shell/CheckForUpdatesButton.h"
#include "Interface/Window/AppScenes.h"
#include "Interface/Window/DetailScreens.h"
#include "Interface/Window/MainWindowView.h"
#include "Live/Live.h"
#include "Modules/Memory/PrivilegedHelperControlling.h"
#include "Modules/Startup/StartupCleaner.h"
#include "Modules/Uninstaller/UninstallerCatalogue.h"
#include "Platform/CodeSigning.h"
#include "Removal/RemovalLog.h"
#include "Screens/MotionFrames.h"
#include "Screens/ScreenRegistry.h"
#include "Screens/ScreenSheet.h"
#include "Screens/ScreenTraffic.h"
#include "Services/LinuxApplications/XdgLocations.h"
#include "Services/StartupReaders/LinuxStartupSources.h"
#include "Store/Applications/InstalledApplicationIndex.h"
#include "Store/Modules/ScanModule.h"
#include "Store/Network/NetworkModel.h"
#include "Store/Overview/LiveGaugeClock.h"
#include "Store/Overview/PanelHolders.h"
#include "Store/Sessions/CleanerStore.h"
#include "Store/Sessions/CleanupSession.h"
#include "Store/Sessions/MemoryControls.h"
#include "Store/Sessions/ScanSession.h"
#include "Store/Sessions/SelectionSession.h"
#include "Store/Sessions/VolumeSession.h"
#include "Store/Settings/Preferences.h"
#include "Store/Settings/UserDefaults.h"
#include "Store/Shell/AppTab.h"
#include "Store/Shell/AppUpdater.h"
#include "Store/Shell/FirstRunGate.h"
#include "Store/Shell/LoginItem.h"
#include "Store/Shell/WindowState.h"
#include "Store/Text/StoreTexts.h"
#include "Store/Watch/WatchNotifier.h"
#include "Store/Watch/WatchNotifying.h"
#include "Support/Localization.h"
#include "Support/PathIdentity.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUuid>
#include <QVBoxLayout>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <tuple>
#include <vector>

using namespace deruzev;
using namespace deruzev::screens;

namespace {

// The menu-bar panel in each phase of a cleanup, one phase mirrored, and
// disk rings at the panel's and the overview's sizes.
namespace panelScreens {

struct PanelModel {
    QTemporaryDir settings;
    UserDefaults defaults{std::filesystem::path(settings.path().toStdString())};
    Preferences preferences{defaults};
    CleanerStore store{[] {
        CleanerStore::Parts parts;
        parts.makeCleaners = [] { return CleanerStore::CleanerList{}; };
        parts.homeDirectory = "/home/user";
        parts.homeCapacity = [](const std::filesystem::path&) {
            return HomeVolumeCapacity{182'400'000'000, 494'380'000'000, std::filesystem::path("/")};
        };
        return parts;
    }()};
    WindowState windowState{defaults};
    AppUpdater updater;

    PanelModel() {
        CleanerStore::Module row;
        row.id = "cache";
        row.title = "Caches";
        row.symbolName = "internaldrive";
        row.state = ModuleState::ready();
        row.dimension = duruzivoza::ResourceDimension::disk;
        duruzivoza::CleanupItem item;
        item.id = "cache.sample";
        item.title = "Caches";
        item.risk = duruzivoza::RiskTier::on;
        item.method = duruzivoza::RemovalMethod::byPreference();
        item.reclaimableBytes = 3'420'000'000;
        item.path = "/home/user/.cache/sample";
        row.items.push_back(scanned(item));
        store.scan().setModulesForTesting({row});
        store.volume().setAvailableBytesForTesting(182'400'000'000);
        store.scan().setHasScannedForTesting(true);
        store.selection().setSelectedItemIDsForTesting({"cache.sample"});
    }

    MenuContentView* panel(Qt::LayoutDirection direction = Qt::LeftToRight) {
        MenuContentView::Parts parts;
        parts.store = &store;
        parts.windowState = &windowState;
        parts.preferences = &preferences;
        parts.updater = &updater;
        parts.openMainWindow = [] {};
        auto* view = new MenuContentView(std::move(parts), screenTimers());
        view->setLayoutDirection(direction);
        view->setFixedHeight(view->contentHeight());
        return view;
    }
};

duruzivoza::PlannedRemoval planned(std::string id, std::string title, std::optional<std::int64_t> bytes,
                                   duruzivoza::RiskTier risk = duruzivoza::RiskTier::on,
                                   duruzivoza::PlannedAction action = duruzivoza::PlannedAction::trash()) {
    duruzivoza::PlannedRemoval made;
    made.itemID = std::move(id);
    made.title = std::move(title);
    made.paths = {"/home/user/" + made.itemID};
    made.action = std::move(action);
    made.estimatedBytes = bytes;
    made.risk = risk;
    made.reversibility = duruzivoza::Reversibility::trash;
    made.followsPreference =
        risk != duruzivoza::RiskTier::locked && made.action.kind() == duruzivoza::PlannedAction::Kind::trash;
    return made;
}

duruzivoza::RemovalPlan reviewPlan() {
    duruzivoza::RemovalPlan plan;
    plan.entries = {planned("apt", "Package caches", 8'200'000'000),
                    planned("locked", "Mail downloads", 1'100'000'000, duruzivoza::RiskTier::locked),
                    planned("docker", "Unused container images", 2'600'000'000, duruzivoza::RiskTier::on,
                            duruzivoza::PlannedAction::run("docker image prune")),
                    planned("npm", "npm cache", std::nullopt),
                    planned("pip", "pip cache", 310'000'000),
                    planned("logs", "Old logs", 42'000'000),
                    planned("thumbs", "Thumbnail cache", 12'000'000)};
    plan.entries[4].isPartialMeasurement = true;
    return plan;
}

bool writePanelScreens(const QDir& output, const QString& look, const QString& language) {
    bool ok = true;
    std::vector<std::unique_ptr<PanelModel>> models;
    auto model = [&] { return models.emplace_back(std::make_unique<PanelModel>()).get(); };
    auto* idle = model();
    auto* pending = model();
    pending->store.scan().setIsScanningForTesting(true);
    auto* review = model();
    review->store.cleanup().setCleanupPhaseForTesting(CleanupPhase{CleanupPhase::Review{reviewPlan()}});
    auto* running = model();
    running->store.cleanup().setCleanupPhaseForTesting(CleanupPhase{
        CleanupPhase::Running{duruzivoza::RemovalProgress{"/home/user/.cache/org.example.app/http-cache", 5, 12}}});
    auto* finished = model();
    finished->store.cleanup().setCleanupPhaseForTesting(
        CleanupPhase{CleanupPhase::Finished{duruzivoza::RemovalRunResult{}}});
    auto* mirroredIdle = model();
    auto* mirroredReview = model();
    mirroredReview->store.cleanup().setCleanupPhaseForTesting(CleanupPhase{CleanupPhase::Review{reviewPlan()}});
    auto* page = sheet(
        5 * 346 + 48, {caption("MenuContentView"),
                       row({idle->panel(), pending->panel(), review->panel(), running->panel(), finished->panel()}, 16),
                       caption("right to left"),
                       row({mirroredIdle->panel(Qt::RightToLeft), mirroredReview->panel(Qt::RightToLeft)}, 16)});
    ok = write(page, output.filePath(QStringLiteral("panel-%1-%2.png").arg(look, language))) && ok;

    constexpr std::int64_t GB = 1'000'000'000;
    const std::vector<DiskRing::Figures> figures{{312 * GB, 494 * GB, {}, false},
                                                 {312 * GB, 494 * GB, {3'420'000'000, false}, false},
                                                 {312 * GB, 494 * GB, {987'650'000'000, true}, true},
                                                 {std::nullopt, std::nullopt, {}, false}};
    std::vector<QWidget*> small, large;
    for (const auto& shown : figures) {
        small.push_back(new DiskRing(shown, 74, std::nullopt, true, screenTimers()));
        large.push_back(new DiskRing(shown, 220, 260.0, true, screenTimers()));
    }
    auto* rings =
        sheet(4 * 290 + 48, {caption("DiskRing 74"), row(small, 24), caption("DiskRing 220"), row(large, 24)});
    ok = write(rings, output.filePath(QStringLiteral("rings-%1-%2.png").arg(look, language))) && ok;
    return ok;
}

} // namespace panelScreens

// The panel's sections: the gauge strip, the alerts card and the memory
// section over a fake machine (a warning memory pressure with swap, a helper
// waiting for approval, three holders), and the all-clear card.
namespace panelSectionScreens {

class WaitingHelper final : public duruzivoza::PrivilegedHelperControlling {
public:
    duruzivoza::PrivilegedHelperState state() const override {
        return duruzivoza::PrivilegedHelperState::needsApproval;
    }
    duruzivoza::PrivilegedHelperState install() const override { return state(); }
    void openApproval() const override {}
    bool waitForApproval(std::stop_token) const override { return false; }
    std::int32_t purgeMemory(std::stop_token) const override { return 0; }
};

std::unique_ptr<duruzivoza::LiveReadingSampler> sampler() {
    duruzivoza::LiveReadingProbe probe;
    auto ticks = std::make_shared<duruzivoza::ProcessorTicks>(duruzivoza::ProcessorTicks{1000, 1000});
    probe.processorTicks = [ticks] {
        ticks->busy += 38;
        ticks->idle += 62;
        return *ticks;
    };
    probe.memory = [] {
        duruzivoza::MemorySnapshot snapshot;
        snapshot.activeBytes = 13'100'000'000;
        snapshot.freeBytes = 2'900'000'000;
        snapshot.pressure = duruzivoza::MemoryPressure::warning;
        snapshot.swapUsedBytes = 1'240'000'000;
        return snapshot;
    };
    probe.installedMemoryBytes = [] { return std::int64_t{16'000'000'000}; };
    auto received = std::make_shared<std::uint64_t>(0);
    probe.networkCounters = [received] {
        duruzivoza::NetworkCounters counters;
        *received += 2'400'000;
        counters.interfaces["eth0"].receivedBytes = *received;
        counters.interfaces["eth0"].sentBytes = *received / 9;
        return counters;
    };
    probe.disk = [] { return duruzivoza::DiskReading{182'400'000'000, 494'000'000'000}; };
    probe.graphics = [] { return 0.2; };
    probe.battery = [] { return std::optional<duruzivoza::BatteryReading>(); };
    return std::make_unique<duruzivoza::LiveReadingSampler>(std::move(probe));
}

duruzivoza::RunningProcess process(std::int32_t pid, std::string path, std::int64_t footprint) {
    duruzivoza::RunningProcess made;
    made.pid = pid;
    made.parentPID = 1;
    made.responsiblePID = pid;
    made.name = std::filesystem::path(path).filename().string();
    made.path = std::move(path);
    made.footprintBytes = footprint;
    made.canSignal = pid != 31;
    return made;
}

bool writePanelSections(const QDir& output, const QString& look, const QString& language) {
    FrameModel frame;
    CleanerStore::Parts parts;
    parts.makeCleaners = [] { return CleanerStore::CleanerList{}; };
    parts.homeDirectory = "/home/user";
    parts.privilegedHelper = std::make_shared<WaitingHelper>();
    parts.ownPID = 1;
    parts.runningProcesses = [] {
        return std::vector<duruzivoza::RunningProcess>{
            process(30, "/opt/design-studio/bin/studio", 3'800'000'000),
            process(32, "/opt/design-studio/bin/renderer", 900'000'000),
            process(31, "/usr/lib/indexer/indexer-daemon-with-a-rather-long-name", 2'100'000'000),
            process(33, "/usr/bin/node", 740'000'000),
        };
    };
    CleanerStore store(std::move(parts));
    store.memory().purgeMemory();
    LiveGaugeClock clock(sampler(), screenTimers(), std::chrono::milliseconds(20), std::chrono::milliseconds(20));
    AppUpdater updater;
    PanelHolders holders;

    const auto panel = [&](Qt::LayoutDirection direction) {
        auto* strip = new MenuGaugeStrip(
            clock, frame.windowState, 2,
            {MenuGauge::Kind::processor, MenuGauge::Kind::memory, MenuGauge::Kind::disk, MenuGauge::Kind::network},
            [] {}, screenTimers());
        auto* alerts = new MenuAlertsCard(store, clock, holders, frame.windowState, updater, [] {});
        auto* memory = new MenuMemorySection(store, clock, holders, screenTimers());
        auto* page = sheet(330 + 48, {alerts, strip, memory});
        page->setLayoutDirection(direction);
        return page;
    };
    bool ok = true;
    for (const auto direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        auto* page = panel(direction);
        page->adjustSize();
        page->show();
        waitFor([&] { return clock.readings().network.isMeasured() && holders.holders().size() == 3; });
        const QString name =
            direction == Qt::LeftToRight ? QStringLiteral("panel-sections") : QStringLiteral("panel-sections-rtl");
        ok = write(page, output.filePath(QStringLiteral("%1-%2-%3.png").arg(name, look, language))) && ok;
    }
    {
        FrameModel quiet;
        CleanerStore::Parts calm;
        calm.makeCleaners = [] { return CleanerStore::CleanerList{}; };
        calm.homeDirectory = "/home/user";
        CleanerStore clear(std::move(calm));
        LiveGaugeClock idle(sampler(), screenTimers());
        PanelHolders none;
        auto* card = new MenuAlertsCard(clear, idle, none, quiet.windowState, updater, [] {});
        ok = write(sheet(330 + 48, {card}),
                   output.filePath(QStringLiteral("panel-all-clear-%1-%2.png").arg(look, language))) &&
             ok;
    }
    return ok;
}

} // namespace panelSectionScreens

// The overview tab's column at the smallest window's detail width: never
// scanned, scanning, and done with a saved routine and two volumes (also
// right to left).
namespace overviewScreens {

duruzivoza::CleanupItem sample(std::string id, std::string group, std::int64_t bytes) {
    duruzivoza::CleanupItem made;
    made.id = id;
    made.title = id;
    made.path = "/home/user/.cache/" + id;
    made.risk = duruzivoza::RiskTier::on;
    made.reclaimableBytes = bytes;
    made.logicalBytes = bytes;
    made.method = duruzivoza::RemovalMethod::byPreference();
    made.groupID = std::move(group);
    return scanned(std::move(made));
}

CleanerStore::Module module(ScanModule kind, std::vector<duruzivoza::CleanupItem> items, ModuleState state) {
    CleanerStore::Module row;
    row.id = ScanModules::id(kind);
    row.title = ScanModules::title(kind);
    row.symbolName = std::string(ScanModules::symbolName(kind));
    row.state = std::move(state);
    row.items = std::move(items);
    return row;
}

bool writeOverviewScreens(const QDir& output, const QString& look, const QString& language) {
    QTemporaryDir folder;
    if (!folder.isValid()) {
        return false;
    }
    const std::filesystem::path root = folder.path().toStdString();
    UserDefaults defaults(root / "settings");
    Preferences preferences(defaults);
    WindowState windowState(defaults);
    const auto makeStore = [](std::vector<duruzivoza::VolumeReading> volumes) {
        CleanerStore::Parts parts;
        parts.makeCleaners = [] { return CleanerStore::CleanerList{}; };
        parts.homeDirectory = "/home/user";
        parts.removalLog = nullptr;
        parts.fullDiskAccess = [] { return duruzivoza::FullDiskAccessStatus::undetermined; };
        parts.codeSignature = [] { return duruzivoza::CodeSignatureStatus::undetermined; };
        parts.listedVolumes = [] { return std::vector<std::filesystem::path>{"/"}; };
        parts.volumeReadings = [volumes] { return volumes; };
        parts.homeCapacity = [](const std::filesystem::path&) {
            return HomeVolumeCapacity{182'400'000'000, 494'380'000'000, std::filesystem::path("/")};
        };
        auto store = std::make_unique<CleanerStore>(std::move(parts));
        store->open(false);
        waitFor([&] { return store->volume().totalBytes() && store->volume().volumes().size() == volumes.size(); });
        return store;
    };
    const auto results = [] {
        return std::vector<CleanerStore::Module>{
            module(ScanModule::cache,
                   {sample("apt", "cache.group.package-managers", 18'400'000'000),
                    sample("thumbnails", "cache.group.system-caches", 6'200'000'000),
                    sample("temporary", "cache.group.temporary", 840'000'000)},
                   ModuleState::ready()),
            module(ScanModule::projectArtifacts, {sample("nodes", "project.group.stale", 9'100'000'000)},
                   ModuleState::ready()),
            module(ScanModule::userJunk, {sample("trash", "junk.group.trash", 2'300'000'000)}, ModuleState::ready()),
            module(ScanModule::docker, {}, ModuleState::ready()),
        };
    };
    const auto shoot = [&](CleanerStore& store, const QString& name, Qt::LayoutDirection direction) {
        OverviewTabView::Parts parts{.clock = ActivityClock(screenTimers())};
        parts.store = &store;
        parts.windowState = &windowState;
        parts.preferences = &preferences;
        parts.onOpenAccess = [] {};
        auto* screen = new OverviewTabView(std::move(parts));
        screen->setLayoutDirection(direction);
        screen->setFixedSize(900 - 285, 1180);
        return write(screen, output.filePath(QStringLiteral("overview-%1-%2-%3.png").arg(name, look, language)));
    };

    bool ok = true;
    {
        auto store = makeStore({});
        ok = shoot(*store, QStringLiteral("never-scanned"), Qt::LeftToRight) && ok;
    }
    {
        auto store = makeStore({});
        auto rows = results();
        rows[1].state = ModuleState::scanning();
        rows[3].state = ModuleState::scanning();
        store->scan().setModulesForTesting(rows);
        store->scan().setBookkeepingForTesting({}, {rows[1].id}, {});
        store->scan().setIsScanningForTesting(true);
        ok = shoot(*store, QStringLiteral("scanning"), Qt::LeftToRight) && ok;
    }
    {
        duruzivoza::VolumeReading boot;
        boot.url = "/";
        boot.name = "System";
        boot.totalBytes = 494'380'000'000;
        boot.availableBytes = 182'400'000'000;
        boot.isBoot = true;
        duruzivoza::VolumeReading external;
        external.url = "/media/user/Data";
        external.name = "Data";
        external.totalBytes = 2'000'000'000'000;
        external.availableBytes = 1'240'000'000'000;
        external.isInternal = false;
        auto store = makeStore({boot, external});
        store->scan().setModulesForTesting(results());
        store->scan().setHasScannedForTesting(true);
        store->selection().setSelectedItemIDsForTesting({"apt", "temporary", "trash"});
        preferences.setRoutineGroupIDs({"cache.group.package-managers", "junk.group.trash"});
        ok = shoot(*store, QStringLiteral("done"), Qt::LeftToRight) && ok;
        ok = shoot(*store, QStringLiteral("done-rtl"), Qt::RightToLeft) && ok;
        preferences.setRoutineGroupIDs({});
    }
    return ok;
}

} // namespace overviewScreens

// The overview tab with its live sections: after a fake scan with blocked
// and switched-off modules, unreadable places (the access line hovered) and
// a store error, the gauge row sampling a fake machine and the traffic card
// over fed samples; then the two live sections alone, waiting and with the
// traffic reader failed.

namespace overviewTabScreens {

bool writeOverviewTabScreens(const QDir& output, const QString& look, const QString& language) {
    QTemporaryDir folder;
    if (!folder.isValid()) {
        return false;
    }
    const std::filesystem::path root = folder.path().toStdString();
    UserDefaults defaults(root / "settings");
    Preferences preferences(defaults);
    WindowState windowState(defaults);
    CleanerStore::Parts storeParts;
    storeParts.makeCleaners = [] { return CleanerStore::CleanerList{}; };
    storeParts.homeDirectory = "/home/user";
    CleanerStore store(std::move(storeParts));
    LiveGaugeClock clock(panelSectionScreens::sampler(), screenTimers(), std::chrono::milliseconds(20),
                         std::chrono::milliseconds(20));
    std::shared_ptr<ScreenTrafficSource> source;
    const auto model =
        fedNetworkModel(source, {{11, "/usr/lib/firefox/firefox"}, {12, "/usr/bin/ssh"}, {14, "/usr/bin/git"}});
    const auto feed = [&] {
        for (int second = 0; second < 3; ++second) {
            const std::int64_t t = second;
            std::vector<duruzivoza::ProcessTraffic> sample{
                {11,
                 "firefox",
                 0,
                 0,
                 {screenFlow("142.250.185.78", 443, 900'000 * t, 40'000 * t),
                  screenFlow("104.16.132.229", 443, 300'000 * t, 20'000 * t)}},
                {12, "ssh", 0, 0, {screenFlow("203.0.113.40", 22, 30'000 * t, 12'000 * t)}},
                {14, "git", 0, 0, {screenFlow("140.82.112.3", 443, 80'000 * t, 6'000 * t)}}};
            for (auto& process : sample) {
                for (const auto& each : process.flows) {
                    process.bytesIn += each.bytesIn;
                    process.bytesOut += each.bytesOut;
                }
            }
            source->onSample(sample,
                             std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000 + second)));
        }
    };
    const auto shot = [&](QWidget* page, const QString& name) {
        for (int turn = 0; turn < 8; ++turn) {
            QCoreApplication::processEvents();
        }
        const bool written =
            page->grab().save(output.filePath(QStringLiteral("overview-%1-%2-%3.png").arg(name, look, language)));
        if (!written) {
            std::fprintf(stderr, "DeruzevScreens: could not write overview %s\n", qPrintable(name));
        }
        return written;
    };
    bool ok = true;

    // The live sections alone: waiting for their first readings, then failed.
    {
        auto* page = new PageColumn;
        auto* column = new QVBoxLayout(page);
        column->setContentsMargins(28, 16, 28, 16);
        column->setSpacing(12);
        auto* gauges = new OverviewGauges(clock, windowState, screenTimers());
        auto* flow = new OverviewFlow(*model, windowState, screenTimers());
        column->addWidget(gauges);
        column->addWidget(flow);
        page->resize(900 - 285, 420);
        page->show();
        waitFor([&] { return source != nullptr; });
        ok = shot(page, QStringLiteral("live-waiting")) && ok;
        if (source) {
            source->onFailure("Permission denied");
            waitFor([&] { return model->failure().has_value(); });
            ok = shot(page, QStringLiteral("live-failure")) && ok;
        }
        delete page;
    }

    // The whole tab after a scan that met obstacles.
    auto rows = std::vector<CleanerStore::Module>{
        overviewScreens::module(ScanModule::cache,
                                {overviewScreens::sample("apt", "cache.group.package-managers", 18'400'000'000),
                                 overviewScreens::sample("temporary", "cache.group.temporary", 840'000'000)},
                                ModuleState::ready()),
        overviewScreens::module(ScanModule::docker, {}, ModuleState::unavailable("Docker is not running")),
        overviewScreens::module(ScanModule::browserPrivacy, {},
                                ModuleState::unavailable("No browser profile was found")),
        overviewScreens::module(ScanModule::largeAndDuplicate, {}, ModuleState::stopped()),
    };
    store.scan().setModulesForTesting(rows);
    store.scan().setHasScannedForTesting(true);
    duruzivoza::AccessReport report;
    report.unreadableFileCount = 214;
    report.obstacles = {
        {"/home/user/.local/share/containers", std::nullopt, duruzivoza::AccessObstacle::Kind::ownership, EACCES},
        {"/var/lib/private", std::nullopt, duruzivoza::AccessObstacle::Kind::ownership, std::nullopt}};
    store.scan().setAccessReportForTesting(report);
    store.volume().setLastErrorForTesting("The capacity of /home could not be read: Input/output error");
    preferences.setEnabled(false, ScanModule::aiResidue);
    for (const auto direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        OverviewTabView::Parts parts{.clock = ActivityClock(screenTimers())};
        parts.store = &store;
        parts.windowState = &windowState;
        parts.preferences = &preferences;
        parts.onOpenAccess = [] {};
        parts.gauges = &clock;
        parts.network = model.get();
        auto* view = new OverviewTabView(std::move(parts));
        view->setLayoutDirection(direction);
        view->resize(900 - 285, 1760);
        view->show();
        waitFor([&] { return source != nullptr; });
        if (source) {
            feed();
        }
        waitFor([&] {
            return model->hasSample() && clock.readings().processor.isMeasured() && !clock.history().empty() &&
                   clock.history().begin()->second.size() >= 3;
        });
        if (auto* line = view->footnotes()->accessButton()) {
            line->setHovering(true);
            waitFor([line] { return line->highlight() >= 1; });
        }
        ok = shot(view,
                  direction == Qt::LeftToRight ? QStringLiteral("tab-blocked") : QStringLiteral("tab-blocked-rtl")) &&
             ok;
        delete view;
    }
    return ok;
}

} // namespace overviewTabScreens

} // namespace

void deruzev::screens::addOverviewScreens(ScreenRegistry& registry) {
    registry.addScreens(QStringLiteral("panel"), [](const ScreenPass& pass) {
        return panelScreens::writePanelScreens(pass.output, pass.look, pass.language);
    });
    registry.addScreens(QStringLiteral("panel-sections"), [](const ScreenPass& pass) {
        return panelSectionScreens::writePanelSections(pass.output, pass.look, pass.language);
    });
    registry.addScreens(QStringLiteral("overview"), [](const ScreenPass& pass) {
        return overviewScreens::writeOverviewScreens(pass.output, pass.look, pass.language);
    });
    registry.addScreens(QStringLiteral("overview-tab"), [](const ScreenPass& pass) {
        return overviewTabScreens::writeOverviewTabScreens(pass.output, pass.look, pass.language);
    });
}
