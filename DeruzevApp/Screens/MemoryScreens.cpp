// The memory tab and its status grid.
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
#include "Interface/Cleanup/ModuleGroupsList.h"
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
#include "Modules/DevServers/DevServerCleaner.h"
#include "Modules/Memory/PrivilegedHelperControlling.h"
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
#include "Store/Modules/ScanModule.h"
#include "Store/Network/NetworkFlowLayout.h"
#include "Store/Overview/LiveGaugeClock.h"
#include "Store/Overview/PanelHolders.h"
#include "Store/Sessions/CleanerStore.h"
#include "Store/Sessions/MemoryControls.h"
#include "Store/Sessions/ScanSession.h"
#include "Store/Sessions/StoreFigures.h"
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
#include "Support/ByteCountText.h"
#include "Support/DurationText.h"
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

// The memory tab over a table of its own (nothing of the machine read): twelve
// holders with one End armed, the module's readings, the helper waiting for
// approval, the dev-servers block; then the container card with both pieces
// of advice, and a process row with its warning.
namespace memoryScreens {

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

// A server started an hour ago, not in a terminal, as the dev-servers module
// writes it: left alone for its age, with the rule that spared it.
duruzivoza::CleanupItem youngServer() {
    const auto now = std::chrono::system_clock::now();
    duruzivoza::DevServerCleaner::Readers readers;
    readers.now = [now] { return now; };
    readers.readProcesses = [now] {
        duruzivoza::RunningProcess process;
        process.pid = 4343;
        process.path = "/usr/bin/python3.11";
        process.startDate = now - std::chrono::hours(1);
        process.startTime = 1;
        process.parentPID = 500;
        process.responsiblePID = 4343;
        process.canSignal = true;
        process.footprintBytes = 24'000'000;
        return std::vector{process};
    };
    readers.listeningPorts = [](std::int32_t) { return std::vector<std::uint16_t>{8765}; };
    readers.readLaunch = [](std::int32_t) {
        return duruzivoza::ProcessLaunch{{"python3.11", "-m", "http.server", "8765"}, {}};
    };
    readers.ownPID = 1;
    readers.adopted = [](std::int32_t) { return false; };
    readers.belongsToUser = [](std::int32_t) { return true; };
    readers.readPrivateMemory = [](const duruzivoza::RunningProcess&) { return std::optional<std::int64_t>(); };
    auto result = duruzivoza::DevServerCleaner(readers).scan(std::stop_token{}, {});
    return result.items.empty() ? duruzivoza::CleanupItem{} : result.items.front();
}

bool writeMemoryScreens(const QDir& output, const QString& look, const QString& language) {
    using duruzivoza::CleanupItem;
    using duruzivoza::RiskTier;
    static const char* names[] = {"chromium", "code",  "node",    "java",        "postgres", "python3",
                                  "firefox",  "slack", "dockerd", "gnome-shell", "mysqld",   "redis-server"};
    auto parts = CleanerStore::Parts();
    parts.makeCleaners = [] { return CleanerStore::CleanerList{}; };
    parts.homeDirectory = "/home/user";
    parts.ownPID = 1;
    parts.privilegedHelper = std::make_shared<WaitingHelper>();
    parts.runningProcesses = [] {
        std::vector<duruzivoza::RunningProcess> table;
        for (int index = 0; index < 12; ++index) {
            duruzivoza::RunningProcess process;
            process.pid = 100 + index;
            process.name = names[index];
            process.path = std::string("/usr/bin/") + names[index];
            process.footprintBytes = 3'900'000'000LL / (index + 1);
            process.canSignal = index != 4;
            process.responsiblePID = process.pid;
            table.push_back(process);
            if (index % 3 == 0) {
                auto helper = process;
                helper.pid = 200 + index;
                helper.parentPID = process.pid;
                helper.footprintBytes = 40'000'000;
                table.push_back(helper);
            }
        }
        return table;
    };
    CleanerStore store(parts);
    auto reading = [](std::string id, std::string title) {
        CleanupItem made;
        made.id = std::move(id);
        made.title = std::move(title);
        made.groupID = "memory.readings";
        made.risk = RiskTier::info;
        return made;
    };
    CleanupItem server;
    server.id = "server";
    // The rows read as the engine's modules write them, in the language drawn.
    server.title = duruzivoza::L("server.row.server.title", "vite", "5173");
    server.groupID = "server.forgotten";
    server.risk = RiskTier::on;
    server.reclaimableBytes = 180'000'000;
    server.method = duruzivoza::RemovalMethod::signal(4242, 1);
    server.details = {{"port", duruzivoza::L("server.detail.port"), "5173"},
                      {"age", duruzivoza::L("server.detail.age"), duruzivoza::DurationText::interval(6 * 86'400.0)}};
    server.warning = duruzivoza::L("server.row.warning");
    CleanerStore::Module memory;
    memory.id = "memory";
    memory.title = duruzivoza::L("memory.module.title");
    memory.symbolName = std::string(ScanModules::symbolName(ScanModule::memory));
    memory.dimension = duruzivoza::ResourceDimension::memory;
    memory.state = ModuleState::ready();
    memory.items = {
        reading("pressure", duruzivoza::L("memory.pressure.title", duruzivoza::L("memory.pressure.normal"))),
        reading("swap", duruzivoza::L("memory.swap.title", duruzivoza::ByteCountText::numericFile(1'200'000'000)))};
    CleanerStore::Module servers = memory;
    servers.id = "dev-servers";
    servers.title = duruzivoza::L("server.module.title");
    servers.symbolName = std::string(ScanModules::symbolName(ScanModule::devServers));
    servers.items = {server, youngServer()};
    store.scan().setModulesForTesting({memory, servers});
    store.memory().purgeMemory();

    bool ok = true;
    QTemporaryDir settings;
    UserDefaults defaults(settings.path().toStdString());
    WindowState windowState(defaults);
    MemoryTabParts tabParts{.timers = screenTimers()};
    tabParts.readDocker = [] {
        std::promise<duruzivoza::DockerMemory> none;
        none.set_exception(std::make_exception_ptr(std::runtime_error("no engine in the screens")));
        return none.get_future();
    };
    auto* tab = new MemoryTabView(
        store, windowState, [] {},
        ModuleGroupsList::forModuleBlocks(
            store, [] {}, screenTimers()),
        ActivityClock(screenTimers()), tabParts);
    tab->setFixedSize(960, 1180);
    tab->show();
    waitFor([&] { return tab->processList() && tab->processList()->holders().size() == 12; });
    auto* card = tab->processList()->holderCard();
    card->press(tab->processList()->holders().at(2).id, MemoryHolderRow::Control::end);
    ok = write(tab, output.filePath(QStringLiteral("memory-tab-%1-%2.png").arg(look, language))) && ok;

    duruzivoza::DockerMemory docker;
    docker.allocatedBytes = 16LL << 30;
    docker.containersUsedBytes = 1LL << 30;
    docker.runningContainers = 3;
    duruzivoza::MemoryHolder engine;
    engine.id = "/usr/share/applications/docker-desktop.desktop";
    engine.name = "Docker Desktop";
    engine.bundlePath = "/usr/share/applications/docker-desktop.desktop";
    engine.runsContainerEngine = true;
    duruzivoza::RunningProcess vm;
    vm.pid = 300;
    vm.footprintBytes = 6LL << 30;
    vm.canSignal = true;
    engine.processes = {vm};
    auto* dockerCard = new DockerMemoryCard(
        store, [] {}, screenTimers());
    dockerCard->setReading(docker, engine);
    dockerCard->setFixedWidth(640);
    auto* list =
        new GroupItemsList(store, store.scan().modules()[1], store.figures().groups(store.scan().modules()[1]).at(0),
                           GroupItemsList::Placement::card, screenTimers());
    list->setFixedWidth(640);
    auto* page = sheet(700, {caption("DockerMemoryCard"), dockerCard, caption("ProcessRow"), list});
    ok = write(page, output.filePath(QStringLiteral("memory-parts-%1-%2.png").arg(look, language))) && ok;
    return ok;
}

} // namespace memoryScreens

// The memory tab's status grid over a fake machine, with and without a
// battery; the disk ring's legend at 120 points with rows stated and not;
// the ring's reading caught mid-orbit and mid-lay-down on a clock the
// screens move by hand.

namespace statusGridScreens {

// A clock moved by hand; no timer ever runs.
class HandTimers final : public Timers {
public:
    Clock::time_point now() const override { return now_; }
    Handle after(std::chrono::milliseconds, std::function<void()>) override { return ++last_; }
    void cancel(Handle) override {}
    void advance(std::chrono::milliseconds by) { now_ += by; }

private:
    Clock::time_point now_{std::chrono::hours(1000)};
    Handle last_ = 0;
};

// The ring's track, as the disk ring draws it, under a reading.
class Track final : public QWidget {
public:
    explicit Track(RingReading* reading) : lineWidth_(12) {
        setFixedSize(120, 120);
        reading->setParent(this);
        reading->move(0, 0);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Brand::trackFill().current(), lineWidth_));
        const double inset = lineWidth_ / 2;
        painter.drawEllipse(QRectF(inset, inset, width() - lineWidth_, height() - lineWidth_));
    }

private:
    double lineWidth_;
};

std::unique_ptr<duruzivoza::LiveReadingSampler> sampler(bool hasBattery) {
    duruzivoza::LiveReadingProbe probe;
    auto ticks = std::make_shared<duruzivoza::ProcessorTicks>(duruzivoza::ProcessorTicks{1000, 1000});
    auto step = std::make_shared<int>(0);
    probe.processorTicks = [ticks, step] {
        // A load that wanders, so the bars differ.
        const int busy = 20 + (*step * 37) % 60;
        ++*step;
        ticks->busy += static_cast<std::uint64_t>(busy);
        ticks->idle += static_cast<std::uint64_t>(100 - busy);
        return *ticks;
    };
    probe.memory = [step] {
        duruzivoza::MemorySnapshot snapshot;
        snapshot.activeBytes = 9'000'000'000 + static_cast<std::int64_t>(*step % 7) * 400'000'000;
        snapshot.freeBytes = 16'000'000'000 - snapshot.activeBytes;
        snapshot.pressure = duruzivoza::MemoryPressure::normal;
        return snapshot;
    };
    probe.installedMemoryBytes = [] { return std::int64_t{16'000'000'000}; };
    auto received = std::make_shared<std::uint64_t>(0);
    probe.networkCounters = [received, step] {
        duruzivoza::NetworkCounters counters;
        *received += static_cast<std::uint64_t>(400'000 + (*step % 5) * 900'000);
        counters.interfaces["eth0"].receivedBytes = *received;
        counters.interfaces["eth0"].sentBytes = *received / 9;
        return counters;
    };
    probe.disk = [] { return duruzivoza::DiskReading{182'400'000'000, 494'000'000'000}; };
    probe.graphics = [step] { return 0.15 + (*step % 4) * 0.1; };
    probe.battery = [hasBattery] {
        return hasBattery ? std::optional(duruzivoza::BatteryReading{0.64, false, false, 0.91, 212, 31.5})
                          : std::optional<duruzivoza::BatteryReading>();
    };
    return std::make_unique<duruzivoza::LiveReadingSampler>(std::move(probe));
}

bool writeGrid(const QDir& output, const QString& look, const QString& language, bool hasBattery) {
    CleanerStore::Parts parts;
    parts.makeCleaners = [] { return CleanerStore::CleanerList{}; };
    parts.homeDirectory = "/home/ada";
    parts.removalLog = nullptr;
    CleanerStore store(std::move(parts));
    LiveGaugeClock clock(sampler(hasBattery), screenTimers(), std::chrono::milliseconds(15),
                         std::chrono::milliseconds(15));
    auto* grid = new StatusGrid(
        clock, store,
        [] {
            return duruzivoza::SystemFacts{"Example Processor 7 8840U w/ Graphics", 16LL << 30, "6.1.0",
                                           3 * 86400 + 7200, "Debian GNU/Linux 12 (bookworm)"};
        },
        screenTimers());
    auto* page = sheet(1000, {grid});
    page->show();
    QDeadlineTimer deadline(5000);
    while (!deadline.hasExpired()) {
        const auto& history = clock.history();
        const auto processor = history.find(MenuGauge::Kind::processor);
        if (processor != history.end() && processor->second.size() >= 24) {
            break;
        }
        turnEventLoop(10);
    }
    const QString name = hasBattery ? QStringLiteral("status-grid") : QStringLiteral("status-grid-no-battery");
    return write(page, output.filePath(QStringLiteral("%1-%2-%3.png").arg(name, look, language)));
}

bool writeStatusGridScreens(const QDir& output, const QString& look, const QString& language) {
    bool ok = writeGrid(output, look, language, true);
    ok = writeGrid(output, look, language, false) && ok;

    // The legend at the ring's 120 points: all stated, during a scan (the
    // mark's row unstated), and nothing known (every row unstated, same height).
    {
        const std::int64_t used = 182'400'000'000;
        const std::int64_t total = 494'000'000'000;
        std::vector<QWidget*> legends;
        for (const auto& rows : {RingLegend::rows(used, total, false), RingLegend::rows(used, total, true),
                                 RingLegend::rows(std::nullopt, std::nullopt, false)}) {
            auto* legend = new RingLegend(rows);
            legend->setFixedWidth(120);
            legends.push_back(legend);
        }
        ok = write(sheet(120 + 48, legends),
                   output.filePath(QStringLiteral("ring-legend-%1-%2.png").arg(look, language))) &&
             ok;
    }

    // The reading: mid-orbit, and mid-lay-down after the scan ended.
    {
        HandTimers orbiting;
        auto* orbit = new RingReading(120, 12, orbiting);
        orbit->setHead(0.37);
        orbit->setTravelling(true);
        HandTimers landing;
        auto* layDown = new RingReading(120, 12, landing);
        layDown->setHead(0.37);
        layDown->setTravelling(true);
        auto* page = sheet(120 + 48, {new Track(orbit), new Track(layDown)});
        page->show();
        orbiting.advance(std::chrono::milliseconds(600));
        landing.advance(std::chrono::milliseconds(900));
        layDown->setHead(0.74);
        layDown->setTravelling(false);
        landing.advance(std::chrono::milliseconds(350));
        ok = write(page, output.filePath(QStringLiteral("ring-reading-%1-%2.png").arg(look, language))) && ok;
    }
    return ok;
}

} // namespace statusGridScreens

} // namespace

void deruzev::screens::addMemoryScreens(ScreenRegistry& registry) {
    registry.addScreens(QStringLiteral("memory"), [](const ScreenPass& pass) {
        return memoryScreens::writeMemoryScreens(pass.output, pass.look, pass.language);
    });
    registry.addScreens(QStringLiteral("status-grid"), [](const ScreenPass& pass) {
        return statusGridScreens::writeStatusGridScreens(pass.output, pass.look, pass.language);
    });
}
