// The screens of live readings: the menu-bar panel and its sections, the network tab (the flow
// bands and the selection panel, both ways round) and the overview tab, which shows both.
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
#include "Interface/Frame/SideDetailLayout.h"
#include "Interface/Frame/Workspace.h"
#include "Interface/History/HistoryView.h"
#include "Interface/History/LifetimeCard.h"
#include "Interface/Maintenance/MaintenanceTabView.h"
#include "Interface/Memory/DockerMemoryCard.h"
#include "Interface/Memory/MemoryHolderCard.h"
#include "Interface/Memory/MemoryTabView.h"
#include "Interface/Motion/MotionPreference.h"
#include "Interface/Network/NetworkDetailList.h"
#include "Interface/Network/NetworkFlowBandsView.h"
#include "Interface/Network/NetworkFlowDiagram.h"
#include "Interface/Network/NetworkSelectionDetail.h"
#include "Interface/Network/NetworkTabView.h"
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
#include "Interface/Security/ClamAVSection.h"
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
#include "Modules/Network/NetworkOwners.h"
#include "Modules/Startup/StartupCleaner.h"
#include "Modules/Uninstaller/UninstallerCatalogue.h"
#include "Platform/CodeSigning.h"
#include "Removal/RemovalLog.h"
#include "Screens/MotionFrames.h"
#include "Screens/ScreenRegistry.h"
#include "Screens/ScreenSheet.h"
#include "Services/LinuxApplications/XdgLocations.h"
#include "Services/StartupReaders/LinuxStartupSources.h"
#include "Store/Applications/InstalledApplicationIndex.h"
#include "Store/CleanerStore.h"
#include "Store/Network/NetworkFlowLayout.h"
#include "Store/Overview/LiveGaugeClock.h"
#include "Store/Overview/PanelHolders.h"
#include "Store/Preferences.h"
#include "Store/ScanModule.h"
#include "Store/Sessions/CleanupSession.h"
#include "Store/Sessions/MemoryControls.h"
#include "Store/Sessions/ScanSession.h"
#include "Store/Sessions/SelectionSession.h"
#include "Store/Sessions/VolumeSession.h"
#include "Store/Shell/AppTab.h"
#include "Store/Shell/AppUpdater.h"
#include "Store/Shell/FirstRunGate.h"
#include "Store/Shell/LoginItem.h"
#include "Store/Shell/WindowState.h"
#include "Store/StoreTexts.h"
#include "Store/UserDefaults.h"
#include "Store/WatchNotifier.h"
#include "Store/WatchNotifying.h"
#include "Support/Localization.h"
#include "Support/PathIdentity.h"

#include <QApplication>
#include <QDeadlineTimer>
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

// The shipped owner table, read once for every screen that watches traffic:
// inflating it again for each would take longer than drawing those screens.
std::optional<duruzivoza::NetworkOwners> shippedOwners() {
    static const auto table = duruzivoza::NetworkOwners::loadShipped();
    return table;
}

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
        item.method = duruzivoza::RemovalMethod::trash();
        item.reclaimableBytes = 3'420'000'000;
        item.path = "/home/user/.cache/sample";
        row.items.push_back(item);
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
        auto* view = new MenuContentView(std::move(parts));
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
        small.push_back(new DiskRing(shown, 74, std::nullopt, true));
        large.push_back(new DiskRing(shown, 220, 260.0, true));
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
    LiveGaugeClock clock(sampler(), std::chrono::milliseconds(20), std::chrono::milliseconds(20));
    AppUpdater updater;
    PanelHolders holders;

    const auto panel = [&](Qt::LayoutDirection direction) {
        auto* strip = new MenuGaugeStrip(
            clock, frame.windowState, 2,
            {MenuGauge::Kind::processor, MenuGauge::Kind::memory, MenuGauge::Kind::disk, MenuGauge::Kind::network},
            [] {});
        auto* alerts = new MenuAlertsCard(store, clock, holders, frame.windowState, updater, [] {});
        auto* memory = new MenuMemorySection(store, clock, holders);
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
        LiveGaugeClock idle(sampler());
        PanelHolders none;
        auto* card = new MenuAlertsCard(clear, idle, none, quiet.windowState, updater, [] {});
        ok = write(sheet(330 + 48, {card}),
                   output.filePath(QStringLiteral("panel-all-clear-%1-%2.png").arg(look, language))) &&
             ok;
    }
    return ok;
}

} // namespace panelSectionScreens

// The flow bands on a frozen clock: eight applications (an AI tool among
// them, the last two gathered) and nine companies; then one application
// selected, the detail panel open, and right to left.
namespace networkFlowScreens {

// A clock that never moves: movements stay where they start, no timer runs.
class FrozenTimers final : public Timers {
public:
    Clock::time_point now() const override { return Clock::time_point(std::chrono::hours(1000)); }
    Handle after(std::chrono::milliseconds, std::function<void()>) override { return ++last_; }
    void cancel(Handle) override {}

private:
    Handle last_ = 0;
};

std::vector<NetworkModel::Application> flowApplications() {
    const std::vector<std::pair<const char*, std::vector<std::pair<const char*, std::int64_t>>>> table{
        {"Web Browser", {{"Northwind Cloud", 48'000'000}, {"Contoso Media", 21'000'000}, {"Fabrikam CDN", 9'000'000}}},
        {"code-agent", {{"Model Works", 26'000'000}, {"Northwind Cloud", 3'000'000}}},
        {"git", {{"Source Hub", 12'000'000}}},
        {"Mail", {{"Tailspin Mail", 6'000'000}, {"Northwind Cloud", 800'000}}},
        {"ssh", {{"Adatum Hosting", 2'400'000}}},
        {"Music Player", {{"Contoso Media", 1'900'000}, {"Litware Ads", 120'000}}},
        {"updater", {{"Wingtip Mirrors", 900'000}}},
        {"chat", {{"Relecloud", 400'000}, {"Fabrikam CDN", 60'000}}},
    };
    std::vector<NetworkModel::Application> applications;
    double rate = 2'000'000;
    for (const auto& [name, destinations] : table) {
        NetworkModel::Application application;
        application.id = std::string("name:") + name;
        application.name = name;
        if (std::string(name) == "code-agent") {
            application.aiTool = "code-agent";
        }
        for (const auto& [company, bytes] : destinations) {
            NetworkModel::Destination destination;
            destination.id = company;
            destination.bytesIn = bytes * 3 / 4;
            destination.bytesOut = bytes / 4;
            destination.rateIn = rate;
            destination.rateOut = rate / 10;
            application.bytesIn += destination.bytesIn;
            application.bytesOut += destination.bytesOut;
            application.destinations.push_back(destination);
            rate /= 4;
        }
        applications.push_back(std::move(application));
    }
    return applications;
}

bool writeNetworkFlowScreens(const QDir& output, const QString& look, const QString& language) {
    static FrozenTimers timers;
    const auto applications = flowApplications();
    const NetworkFlowLayout layout(applications);
    const NetworkFlowFrame frame(layout);
    constexpr int width = 860;
    std::set<std::string> lit;
    for (const auto& band : frame.bands) {
        if (band.key.rfind("name:Web Browser|", 0) == 0) {
            lit.insert(band.key);
        }
    }
    // A first width of 0, then the real one: shaped at once (the clock is
    // frozen, so nothing may need to grow, fade or squeeze).
    const auto bands = [&](std::optional<std::set<std::string>> litKeys, double chartWidth,
                           Qt::LayoutDirection direction) {
        auto* view = new NetworkFlowBandsView(timers);
        view->setLayoutDirection(direction);
        view->setFixedSize(width, static_cast<int>(std::ceil(layout.height)));
        view->apply(NetworkFlowBands{frame, layout.arrangement(), litKeys, 0, 0});
        view->apply(NetworkFlowBands{frame, layout.arrangement(), litKeys, static_cast<double>(width), chartWidth});
        return view;
    };
    const double withPanel = width - 296 - 12;
    auto* page = sheet(width + 48, {caption("NetworkFlowBands"), bands(std::nullopt, width, Qt::LeftToRight),
                                    caption("NetworkFlowBands / selected application, panel open"),
                                    bands(lit, withPanel, Qt::LeftToRight), caption("NetworkFlowBands / right to left"),
                                    bands(lit, width, Qt::RightToLeft)});
    bool ok = write(page, output.filePath(QStringLiteral("network-bands-%1-%2.png").arg(look, language)));
    // The diagram: an application selected with the panel open (a frozen
    // clock: the panel is shown as it is on arrival), then right to left with
    // a company selected, and the overview card's form.
    const auto diagram = [&](NetworkFlowDiagram::Mode mode, Qt::LayoutDirection direction,
                             std::optional<NetworkSelection> selection) {
        auto* view = new NetworkFlowDiagram(mode, timers);
        view->setLayoutDirection(direction);
        view->setApplications(applications);
        view->setSelection(std::move(selection));
        view->setFixedWidth(1000);
        return view;
    };
    auto* diagrams = sheet(1000 + 48, {caption("NetworkFlowDiagram / application selected"),
                                       diagram(NetworkFlowDiagram::Mode::interactive, Qt::LeftToRight,
                                               NetworkSelection::ofApplication("name:code-agent")),
                                       caption("NetworkFlowDiagram / right to left, company selected"),
                                       diagram(NetworkFlowDiagram::Mode::interactive, Qt::RightToLeft,
                                               NetworkSelection::ofCompany("Northwind Cloud")),
                                       caption("NetworkFlowDiagram / overview"),
                                       diagram(NetworkFlowDiagram::Mode::overview, Qt::LeftToRight, std::nullopt)});
    ok = write(diagrams, output.filePath(QStringLiteral("network-diagram-%1-%2.png").arg(look, language))) && ok;
    return ok;
}

} // namespace networkFlowScreens

// The network screen: the selection panel for an application (one accordion
// open), a flow and the gathered companies, over fixed traffic.
namespace networkScreens {

NetworkModel::Destination networkDestination(std::string id, std::int64_t in, std::int64_t out, int connections,
                                             std::vector<std::pair<std::string, std::uint16_t>> endpoints) {
    NetworkModel::Destination made;
    made.id = std::move(id);
    made.bytesIn = in;
    made.bytesOut = out;
    made.rateIn = static_cast<double>(in) / 600;
    made.rateOut = static_cast<double>(out) / 600;
    made.connections = connections;
    for (auto& [address, port] : endpoints) {
        NetworkModel::Endpoint endpoint;
        endpoint.address = address;
        endpoint.port = port;
        endpoint.bytesIn = in / static_cast<std::int64_t>(endpoints.size());
        endpoint.bytesOut = out / static_cast<std::int64_t>(endpoints.size());
        endpoint.connections = port == 443 ? 1 : 2;
        made.endpoints.push_back(std::move(endpoint));
    }
    return made;
}

std::vector<NetworkModel::Application> networkApplications() {
    std::vector<NetworkModel::Application> applications;
    const auto add = [&](std::string name, std::optional<std::string> aiTool, bool isSystem,
                         std::vector<NetworkModel::Destination> destinations) {
        NetworkModel::Application application;
        application.id = isSystem ? "system" : "name:" + name;
        application.name = std::move(name);
        application.aiTool = std::move(aiTool);
        application.isSystem = isSystem;
        for (const auto& destination : destinations) {
            application.bytesIn += destination.bytesIn;
            application.bytesOut += destination.bytesOut;
            application.rateIn += destination.rateIn;
            application.rateOut += destination.rateOut;
        }
        application.destinations = std::move(destinations);
        applications.push_back(std::move(application));
    };
    add("firefox", std::nullopt, false,
        {networkDestination("Cloudflare", 480'000'000, 12'000'000, 14,
                            {{"104.16.132.229", 443}, {"2606:4700:4700::1111", 443}}),
         networkDestination("Google", 220'000'000, 9'000'000, 6, {{"142.250.185.78", 443}}),
         networkDestination("Fastly", 64'000'000, 1'000'000, 3, {{"151.101.1.140", 443}})});
    add("claude", std::string("claude"), false,
        {networkDestination("Anthropic", 38'000'000, 21'000'000, 2, {{"160.79.104.10", 443}}),
         networkDestination("Google", 2'000'000, 400'000, 1, {{"142.250.185.78", 443}})});
    add("ssh", std::nullopt, false,
        {networkDestination("Hetzner", 9'000'000, 3'000'000, 1, {{"2a01:4f8:c17:1234:5678:9abc:def0:1234", 22}})});
    add("System", std::nullopt, true,
        {networkDestination("Local network", 4'000'000, 2'000'000, 9, {{"192.168.1.1", 53}, {"192.168.1.20", 5353}})});
    add("node", std::string("Code Agent"), false,
        {networkDestination("Amazon", 3'000'000, 900'000, 4, {{"52.94.236.248", 443}, {"52.94.236.249", 8443}}),
         networkDestination("GitHub", 1'200'000, 500'000, 2, {{"140.82.112.4", 443}})});
    add("git", std::nullopt, false, {networkDestination("GitHub", 800'000, 90'000, 1, {{"140.82.112.3", 443}})});
    add("curl", std::nullopt, false, {networkDestination("Akamai", 300'000, 20'000, 1, {{"23.45.67.89", 443}})});
    add("dig", std::nullopt, false, {networkDestination("Quad9", 10'000, 5'000, 3, {{"9.9.9.9", 53}})});
    add("wget", std::nullopt, false, {networkDestination("DigitalOcean", 9'000, 1'000, 1, {{"167.99.1.2", 80}})});
    return applications;
}

// A source the screens feed by hand.
class ScreenTrafficSource : public TrafficSource {
public:
    ScreenTrafficSource(SampleHandler sampled, FailureHandler failed)
        : onSample(std::move(sampled)), onFailure(std::move(failed)) {}
    void start() override {}
    void stop() override {}
    SampleHandler onSample;
    FailureHandler onFailure;
};

duruzivoza::TrafficFlow screenFlow(std::string address, std::uint16_t port, std::int64_t in, std::int64_t out) {
    duruzivoza::TrafficFlow made;
    made.localPort = 50000;
    made.remoteAddress = std::move(address);
    made.remotePort = port;
    made.bytesIn = in;
    made.bytesOut = out;
    return made;
}

// Forty samples of a few programs over the shipped owner table, at a frozen
// clock of one sample per second: the waiting tab, the full tab filtered by
// a company, and the tab after the reader failed. Right to left, the names
// carry "rtl-".
bool writeNetworkTabs(const QDir& output, const QString& look, const QString& language, Qt::LayoutDirection direction) {
    const QString prefix = direction == Qt::RightToLeft ? QStringLiteral("rtl-") : QString();
    QTemporaryDir folder;
    if (!folder.isValid()) {
        return false;
    }
    CleanerStore::Parts storeParts;
    storeParts.makeCleaners = [] { return CleanerStore::CleanerList{}; };
    storeParts.homeDirectory = "/home/user";
    CleanerStore store(std::move(storeParts));
    UserDefaults defaults(std::filesystem::path(folder.path().toStdString()) / "settings");
    WindowState windowState(defaults);
    std::shared_ptr<ScreenTrafficSource> source;
    const std::map<std::int32_t, std::string> paths{{11, "/usr/lib/firefox/firefox"},
                                                    {12, "/usr/bin/ssh"},
                                                    {13, "/usr/sbin/NetworkManager"},
                                                    {14, "/usr/bin/git"},
                                                    {15, "/usr/bin/curl"}};
    NetworkModel model(
        [&source](TrafficSource::SampleHandler onSample, TrafficSource::FailureHandler onFailure) {
            source = std::make_shared<ScreenTrafficSource>(std::move(onSample), std::move(onFailure));
            return source;
        },
        [&paths](std::int32_t pid) {
            const auto found = paths.find(pid);
            return found == paths.end() ? std::string() : found->second;
        },
        shippedOwners, [](std::function<void()> job) { job(); });
    bool ok = true;
    auto* tab = new NetworkTabView(store, windowState, model);
    tab->setLayoutDirection(direction);
    tab->resize(1000, 1100);
    tab->show();
    waitFor([&] { return source != nullptr; });
    const auto shot = [&](const QString& name) {
        // Layout requests travel up one parent per turn of the loop.
        for (int turn = 0; turn < 8; ++turn) {
            QCoreApplication::processEvents();
        }
        const bool written = tab->grab().save(
            output.filePath(QStringLiteral("network-tab-%1-%2-%3.png").arg(prefix + name, look, language)));
        ok = written && ok;
    };
    shot(QStringLiteral("waiting"));
    if (!source) {
        delete tab;
        return false;
    }
    for (int second = 0; second < 40; ++second) {
        const std::int64_t t = second;
        const std::int64_t wave = (second % 7) * 40'000;
        std::vector<duruzivoza::ProcessTraffic> sample{
            {11,
             "firefox",
             0,
             0,
             {screenFlow("142.250.185.78", 443, 900'000 * t + wave, 40'000 * t),
              screenFlow("104.16.132.229", 443, 500'000 * t, 20'000 * t),
              screenFlow("151.101.1.140", 443, 120'000 * t, 4'000 * t),
              screenFlow("140.82.112.4", 443, 60'000 * t, 9'000 * t)}},
            {12, "ssh", 0, 0, {screenFlow("203.0.113.40", 22, 30'000 * t, 12'000 * t + wave / 4)}},
            {13, "NetworkManager", 0, 0, {screenFlow("192.168.1.1", 53, 2'000 * t, 1'000 * t)}},
            {14, "git", 0, 0, {screenFlow("140.82.112.3", 443, 80'000 * t, 6'000 * t)}},
            {15, "curl", 0, 0, {}}};
        for (auto& process : sample) {
            for (const auto& each : process.flows) {
                process.bytesIn += each.bytesIn;
                process.bytesOut += each.bytesOut;
            }
        }
        source->onSample(sample, std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000 + second)));
    }
    waitFor([&] { return model.inHistory().size() == NetworkModel::historyLength; });
    const auto& applications = model.applications();
    if (!applications.empty() && !applications.front().destinations.empty()) {
        tab->setSelection(NetworkSelection::ofCompany(applications.front().destinations.back().id));
        // The panel slides in, and the bands squeeze and fade, before the
        // picture is taken.
        waitFor([&] { return tab->diagram()->sideLayout()->stage() == SideDetailLayout::Stage::open; });
        const QDeadlineTimer faded(1500);
        waitFor([&] { return faded.hasExpired() && !tab->diagram()->bands()->isReshaping(); });
    }
    shot(QStringLiteral("filtered"));
    source->onFailure("Permission denied");
    waitFor([&] { return model.failure().has_value(); });
    shot(QStringLiteral("failure"));
    delete tab;
    return ok;
}

bool writeNetworkScreens(const QDir& output, const QString& look, const QString& language,
                         Qt::LayoutDirection direction) {
    const QString prefix = direction == Qt::RightToLeft ? QStringLiteral("rtl-") : QString();
    const auto applications = networkApplications();
    const NetworkFlowLayout layout(applications);
    bool ok = true;
    const auto panel = [&](const NetworkSelection& selection, const QString& name, bool openFirst) {
        auto* detail = new NetworkSelectionDetail(selection, applications, layout, [](const NetworkSelection&) {});
        detail->setFixedSize(296, 420);
        if (openFirst) {
            detail->list()->press(detail->list()->rows().index(0, 0));
        }
        auto* page = new PageColumn;
        page->setLayoutDirection(direction);
        auto* column = new QVBoxLayout(page);
        column->setContentsMargins(16, 16, 16, 16);
        column->addWidget(detail);
        ok = write(page,
                   output.filePath(QStringLiteral("network-panel-%1-%2-%3.png").arg(prefix + name, look, language))) &&
             ok;
    };
    panel(NetworkSelection::ofApplication("name:firefox"), QStringLiteral("application"), true);
    panel(NetworkSelection::ofFlow("name:claude", "Anthropic"), QStringLiteral("flow"), false);
    panel(NetworkSelection::otherCompanies(), QStringLiteral("other-companies"), false);
    return writeNetworkTabs(output, look, language, direction) && ok;
}

} // namespace networkScreens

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
    made.method = duruzivoza::RemovalMethod::trash();
    made.groupID = std::move(group);
    return made;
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
        OverviewTabView::Parts parts;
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
    LiveGaugeClock clock(panelSectionScreens::sampler(), std::chrono::milliseconds(20), std::chrono::milliseconds(20));
    std::shared_ptr<networkScreens::ScreenTrafficSource> source;
    const std::map<std::int32_t, std::string> paths{
        {11, "/usr/lib/firefox/firefox"}, {12, "/usr/bin/ssh"}, {14, "/usr/bin/git"}};
    NetworkModel model(
        [&source](TrafficSource::SampleHandler onSample, TrafficSource::FailureHandler onFailure) {
            source = std::make_shared<networkScreens::ScreenTrafficSource>(std::move(onSample), std::move(onFailure));
            return source;
        },
        [&paths](std::int32_t pid) {
            const auto found = paths.find(pid);
            return found == paths.end() ? std::string() : found->second;
        },
        shippedOwners, [](std::function<void()> job) { job(); });
    const auto feed = [&] {
        for (int second = 0; second < 3; ++second) {
            const std::int64_t t = second;
            std::vector<duruzivoza::ProcessTraffic> sample{
                {11,
                 "firefox",
                 0,
                 0,
                 {networkScreens::screenFlow("142.250.185.78", 443, 900'000 * t, 40'000 * t),
                  networkScreens::screenFlow("104.16.132.229", 443, 300'000 * t, 20'000 * t)}},
                {12, "ssh", 0, 0, {networkScreens::screenFlow("203.0.113.40", 22, 30'000 * t, 12'000 * t)}},
                {14, "git", 0, 0, {networkScreens::screenFlow("140.82.112.3", 443, 80'000 * t, 6'000 * t)}}};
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
        auto* gauges = new OverviewGauges(clock, windowState);
        auto* flow = new OverviewFlow(model, windowState);
        column->addWidget(gauges);
        column->addWidget(flow);
        page->resize(900 - 285, 420);
        page->show();
        waitFor([&] { return source != nullptr; });
        ok = shot(page, QStringLiteral("live-waiting")) && ok;
        if (source) {
            source->onFailure("Permission denied");
            waitFor([&] { return model.failure().has_value(); });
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
        overviewScreens::module(ScanModule::browserPrivacy, {}, ModuleState::needsPermission("Full Disk Access")),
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
        OverviewTabView::Parts parts;
        parts.store = &store;
        parts.windowState = &windowState;
        parts.preferences = &preferences;
        parts.onOpenAccess = [] {};
        parts.gauges = &clock;
        parts.network = &model;
        auto* view = new OverviewTabView(std::move(parts));
        view->setLayoutDirection(direction);
        view->resize(900 - 285, 1760);
        view->show();
        waitFor([&] { return source != nullptr; });
        if (source) {
            feed();
        }
        waitFor([&] {
            return model.hasSample() && clock.readings().processor.isMeasured() && !clock.history().empty() &&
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
    registry.addScreens(QStringLiteral("network-flow"), [](const ScreenPass& pass) {
        return networkFlowScreens::writeNetworkFlowScreens(pass.output, pass.look, pass.language);
    });
    registry.addScreens(QStringLiteral("network"), [](const ScreenPass& pass) {
        return networkScreens::writeNetworkScreens(pass.output, pass.look, pass.language, Qt::LeftToRight);
    });
    registry.addScreens(QStringLiteral("network-rtl"), [](const ScreenPass& pass) {
        return networkScreens::writeNetworkScreens(pass.output, pass.look, pass.language, Qt::RightToLeft);
    });
    registry.addScreens(QStringLiteral("overview-tab"), [](const ScreenPass& pass) {
        return overviewTabScreens::writeOverviewTabScreens(pass.output, pass.look, pass.language);
    });
}
