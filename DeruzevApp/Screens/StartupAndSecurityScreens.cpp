// Security findings, startup rows, and the security and maintenance tabs.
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
#include "Services/LinuxApplications/XdgLocations.h"
#include "Services/StartupReaders/LinuxStartupSources.h"
#include "Store/Applications/InstalledApplicationIndex.h"
#include "Store/Modules/ScanModule.h"
#include "Store/Network/NetworkFlowLayout.h"
#include "Store/Overview/LiveGaugeClock.h"
#include "Store/Overview/PanelHolders.h"
#include "Store/Sessions/CleanerStore.h"
#include "Store/Sessions/ScanSession.h"
#include "Store/Sessions/StartupSwitches.h"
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

// Security findings in their five standings and startup rows: an operating-
// system job that is on, a switchable job, a locked one and one whose switch
// failed (a switching service that always refuses).
namespace findingAndStartupScreens {

class RefusingSwitch final : public duruzivoza::StartupSwitching {
public:
    duruzivoza::StartupSwitchState setOn(bool, const std::string&, duruzivoza::StartupScope) const override {
        throw duruzivoza::StartupSwitchError::commandFailed("systemctl is not available");
    }
};

bool writeFindingAndStartupRows(const QDir& output, const QString& look, const QString& language) {
    using duruzivoza::CleanupItem;
    using duruzivoza::FindingStanding;
    using duruzivoza::FindingSubject;
    using duruzivoza::RemovalMethod;
    using duruzivoza::RiskTier;
    CleanerStore::Parts parts;
    parts.makeCleaners = [] { return CleanerStore::CleanerList{}; };
    parts.homeDirectory = "/home/user";
    parts.startupSwitch = std::make_shared<RefusingSwitch>();
    CleanerStore store(parts);

    auto finding = [](std::string id, std::string title, FindingSubject subject, FindingStanding standing) {
        CleanupItem made;
        made.id = std::move(id);
        made.title = std::move(title);
        made.groupID = "security.group.persistence";
        made.risk = RiskTier::info;
        made.method = RemovalMethod::notRemovable("Reported only: security findings are never removed here.");
        made.finding = duruzivoza::Finding{subject, standing};
        return made;
    };
    std::vector<CleanupItem> findings{
        finding("signed", "Editor", FindingSubject::application, FindingStanding::signed_),
        finding("unvouched", "org.example.updater", FindingSubject::startupItem, FindingStanding::unvouched),
        finding("suspicious", "Helper that hides itself", FindingSubject::startupItem, FindingStanding::suspicious),
        finding("withdrawn", "Old Tool", FindingSubject::application, FindingStanding::withdrawn),
        finding("unchecked", "Sync Agent", FindingSubject::application, FindingStanding::notChecked),
    };
    findings[0].path = "/home/user/.local/share/applications/org.example.Editor.desktop";
    findings[0].details = {{"signer", "Signed by", "Example Software Ltd"}};
    findings[1].path = "/home/user/.config/autostart/org.example.updater.desktop";
    findings[1].details = {{"runs", "Runs", "/home/user/.local/bin/updater --quiet"}, {"when", "When", "At login"}};
    findings[1].warning = "Nobody vouches for the program this job starts.";
    findings[2].path = "/home/user/.config/autostart/.hidden.desktop";
    findings[2].warning = "The job's file is hidden and starts a program from a temporary folder.";
    findings[3].path = "/opt/old-tool/bin/old-tool";
    findings[3].warning = "Its maker's signature was withdrawn.";
    findings[4].path = "/home/user/Applications/Sync-Agent.AppImage";
    findings[4].warning = "It could not be checked.";
    findings[4].method = RemovalMethod::notRemovable("The check needs the program to be readable.");

    auto job = [](std::string id, std::string label, bool isOn, RiskTier risk) {
        CleanupItem made;
        made.id = std::move(id);
        made.title = label;
        made.groupID = "startup.group.session";
        made.risk = risk;
        made.method = RemovalMethod::startupSwitch(std::move(label), duruzivoza::StartupScope::user, isOn);
        made.details = {{"state", "State", isOn ? "On" : "Off"},
                        {"runs", "Runs", "/usr/libexec/" + made.id + " --daemon"},
                        {"when", "When", "At login"},
                        {"first-seen", "First seen", "12 March 2026"},
                        {"found-in", "Found in", "~/.config/autostart"}};
        return made;
    };
    std::vector<CleanupItem> jobs{
        job("apple", "org.freedesktop.Notifications", true, RiskTier::info),
        job("switch", "org.example.sync", true, RiskTier::on),
        job("locked", "org.example.vpn", true, RiskTier::locked),
        job("failed", "org.example.backup", false, RiskTier::off),
    };
    // The session's own notification service: its state and why, no switch.
    jobs[0].method = RemovalMethod::notRemovable(duruzivoza::L("startup.reason.session_service"));
    jobs[1].warning = "Switching it off stops syncing until you switch it on again.";
    jobs[2].warning = "The network stops working without this job.";

    CleanerStore::Module security;
    security.id = ScanModules::id(ScanModule::security);
    security.title = ScanModules::title(ScanModule::security);
    security.dimension = duruzivoza::ResourceDimension::security;
    security.state = ModuleState::ready();
    security.items = findings;
    CleanerStore::Module startup;
    startup.id = ScanModules::id(ScanModule::startup);
    startup.title = ScanModules::title(ScanModule::startup);
    startup.dimension = duruzivoza::ResourceDimension::startup;
    startup.state = ModuleState::ready();
    startup.items = jobs;
    store.scan().setModulesForTesting({security, startup});
    store.startup().setStartupOn(true, jobs[3]);
    waitFor([&] { return store.startup().busyStartupIDs().empty(); });

    auto detail = [&](std::size_t module, Qt::LayoutDirection direction) {
        const auto& shown = store.scan().modules()[module];
        auto* made = new GroupDetail(store, shown, store.figures().groups(shown).at(0), screenTimers());
        made->setLayoutDirection(direction);
        made->setFixedSize(520, 900);
        return made;
    };
    auto* page =
        sheet(1120, {caption("SecurityFindingRow"), row({detail(0, Qt::LeftToRight), detail(0, Qt::RightToLeft)}, 24),
                     caption("StartupItemRow"), row({detail(1, Qt::LeftToRight), detail(1, Qt::RightToLeft)}, 24)});
    return write(page, output.filePath(QStringLiteral("finding-startup-rows-%1-%2.png").arg(look, language)));
}

} // namespace findingAndStartupScreens

// The startup screen of a Linux session, with rows the startup module reads
// from a generated home and system: the user's own autostart entry, a
// system-wide one the user switched off, one meant for another desktop, the
// system's own packaged entry, a user unit, an administrator's service, a
// masked service and a timer beside the crontab.
namespace linuxStartupScreens {

class QuietRunner final : public duruzivoza::CommandRunning {
public:
    duruzivoza::CommandOutput run(const std::filesystem::path&, const std::vector<std::string>&,
                                  std::stop_token) const override {
        duruzivoza::CommandOutput output;
        output.exitCode = 0;
        output.standardOutput = "0 3 * * * /usr/local/bin/backup --quiet\n";
        return output;
    }
};

void put(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

void link(const std::filesystem::path& target, const std::filesystem::path& at) {
    std::error_code error;
    std::filesystem::create_directories(at.parent_path(), error);
    std::filesystem::create_symlink(target, at, error);
}

bool writeLinuxStartupRows(const QDir& output, const QString& look, const QString& language) {
    QTemporaryDir folder;
    const std::filesystem::path base = folder.path().toStdString();
    const auto home = base / "home", root = base / "root";
    auto entry = [](const std::string& exec, const std::string& more = {}) {
        return "[Desktop Entry]\nType=Application\nName=Item\nExec=" + exec + "\n" + more;
    };
    put(home / ".config/autostart/org.example.Notes.desktop", entry("/usr/bin/notes --minimized"));
    put(root / "etc/xdg/autostart/org.example.Sync.desktop", entry("/usr/bin/sync-client"));
    put(home / ".config/autostart/org.example.Sync.desktop",
        entry("/usr/bin/sync-client", "Hidden=true\nX-Deruzev-Override=true\n"));
    put(root / "etc/xdg/autostart/kde-only.desktop", entry("/usr/bin/kde-helper", "OnlyShowIn=KDE;\n"));
    // One of the session's own services: shown with its state, no switch.
    put(root / "etc/xdg/autostart/gnome-keyring-secrets.desktop", entry("/usr/bin/keyring-daemon --start"));
    put(home / ".config/autostart/org.example.Old.desktop", entry("/opt/removed/old-agent"));
    put(home / ".config/systemd/user/mirror.service", "[Service]\nExecStart=/tmp/mirror/run --watch\n");
    link(home / ".config/systemd/user/mirror.service",
         home / ".config/systemd/user/default.target.wants/mirror.service");
    put(root / "etc/systemd/system/local-web.service", "[Service]\nExecStart=/opt/web/serve\n");
    link("/dev/null", root / "etc/systemd/system/bluetooth.service");
    put(root / "usr/lib/systemd/system/logrotate.timer", "[Timer]\nOnCalendar=daily\n");
    link(root / "usr/lib/systemd/system/logrotate.timer",
         root / "etc/systemd/system/timers.target.wants/logrotate.timer");

    duruzivoza::LinuxStartupSources::Places places;
    places.home = home;
    places.configHome = home / ".config";
    places.dataHome = home / ".local/share";
    places.configDirs = {root / "etc/xdg"};
    places.currentDesktops = {"GNOME"};
    places.systemRoot = root;
    const auto keyring = (root / "etc/xdg/autostart/gnome-keyring-secrets.desktop").string();
    // No signature service here; one program is gone.
    auto signatureOf = [](const std::filesystem::path& program) {
        return program.string().starts_with("/opt/removed/")
                   ? duruzivoza::ProgramSignature::missing()
                   : duruzivoza::ProgramSignature::unreadable(duruzivoza::CodeSigning::unimplementedStatus);
    };
    duruzivoza::LinuxStartupSources sources(places, signatureOf, [keyring](const std::vector<std::string>& paths) {
        std::map<std::string, std::string> owners;
        for (const auto& path : paths) {
            if (path == keyring) {
                owners[path] = "gnome-keyring";
            } else if (path.starts_with("/usr/bin/")) {
                owners[path] = "example-" + std::filesystem::path(path).filename().string();
            }
        }
        return owners;
    });
    duruzivoza::StartupCleaner cleaner(
        home, root, 1000, [] { return duruzivoza::DisabledJobList::Reading{}; },
        [source = sources.inventorySource()](const duruzivoza::DisabledJobList& list) {
            duruzivoza::StartupInventory inventory({}, list);
            inventory.sources.push_back(source);
            return inventory;
        },
        duruzivoza::ScheduledJobInventory(std::make_shared<QuietRunner>(), root, {sources.timerSource()}));
    auto scanned = cleaner.scan(std::stop_token{}, {});

    CleanerStore::Parts parts;
    parts.makeCleaners = [] { return CleanerStore::CleanerList{}; };
    parts.homeDirectory = home;
    parts.startupSwitch = std::make_shared<findingAndStartupScreens::RefusingSwitch>();
    CleanerStore store(parts);
    CleanerStore::Module startup;
    startup.id = ScanModules::id(ScanModule::startup);
    startup.title = ScanModules::title(ScanModule::startup);
    startup.dimension = duruzivoza::ResourceDimension::startup;
    startup.state = ModuleState::ready();
    startup.items = scanned.items;
    store.scan().setModulesForTesting({startup});

    const auto& shown = store.scan().modules()[0];
    std::vector<QWidget*> columns;
    for (const auto& group : store.figures().groups(shown)) {
        auto* made = new GroupDetail(store, shown, group, screenTimers());
        made->setFixedSize(520, 760);
        columns.push_back(made);
    }
    std::vector<QWidget*> rows{caption("LinuxStartupRows")};
    for (std::size_t index = 0; index < columns.size(); index += 2) {
        std::vector<QWidget*> pair{columns[index]};
        if (index + 1 < columns.size()) {
            pair.push_back(columns[index + 1]);
        }
        rows.push_back(row(pair, 24));
    }
    auto* page = sheet(1120, rows);
    return write(page, output.filePath(QStringLiteral("linux-startup-rows-%1-%2.png").arg(look, language)));
}

} // namespace linuxStartupScreens

namespace securityMaintenanceScreens {

// Holds every program until let go; the administrator batch prints both
// markers, and the font cache tool fails.
class HeldPrograms final : public duruzivoza::CommandRunning {
public:
    duruzivoza::CommandOutput run(const std::filesystem::path& executable, const std::vector<std::string>&,
                                  std::stop_token stop) const override {
        std::unique_lock guard(mutex_);
        std::stop_callback wake(stop, [this] {
            std::lock_guard inner(mutex_);
            changed_.notify_all();
        });
        changed_.wait(guard, [&] { return permits_ > 0 || stop.stop_requested(); });
        if (permits_ > 0) {
            --permits_;
        }
        duruzivoza::CommandOutput output;
        if (executable.filename() == "fc-cache") {
            output.exitCode = 1;
            output.standardError = "/home/user/.cache/fontconfig: not cleaned";
            return output;
        }
        output.standardOutput = "dns-cache\nspotlight-index\n";
        return output;
    }
    void release(int count) {
        std::lock_guard guard(mutex_);
        permits_ += count;
        changed_.notify_all();
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    mutable int permits_ = 0;
};

// The signature-scan card without a scanner and with a matched report; the
// maintenance tab during a run and after it.
bool writeScreens(const QDir& output, const QString& look, const QString& language) {
    using Phase = SignatureScanState::Phase;
    bool ok = true;
    {
        SignatureScanState absent(SignatureScanState::Parts{duruzivoza::Live::commandRunner(), {}, {}});
        SignatureScanState matched(SignatureScanState::Parts{duruzivoza::Live::commandRunner(), {}, {}});
        matched.setPhase(Phase::ready("ClamAV 1.4.2/27480", "/usr/bin/clamscan"));
        auto* absentCard = new ClamAVSection(&absent);
        absent.setPhase(Phase::absent());
        auto* matchedCard = new ClamAVSection(&matched);
        matched.setPhase(Phase::finished(duruzivoza::ClamAVReport(
            "/usr/bin/clamscan --recursive --infected --stdout /home/user/Downloads /home/user/Documents",
            "/home/user/Downloads/invoice\xE2\x80\xAE"
            "fdp.exe: Win.Test.EICAR_HDB-1 FOUND\n\n"
            "----------- SCAN SUMMARY -----------\nScanned files: 214\nInfected files: 1\n",
            1)));
        auto* page = sheet(720, {absentCard, matchedCard});
        ok = write(page, output.filePath(QStringLiteral("security-scan-%1-%2.png").arg(look, language))) && ok;
    }
    {
        FrameModel frame;
        QTemporaryDir home;
        auto held = std::make_shared<HeldPrograms>();
        // A Linux machine with systemd-resolved, the desktop-file tools and
        // fontconfig, but no locate database and no desktop indexer: the DNS
        // cache and the application database are done, the font cache fails,
        // the search index and the network stores are unavailable.
        const std::filesystem::path homePath = home.path().toStdString();
        std::filesystem::create_directories(homePath / ".local/share/applications");
        std::filesystem::create_directories(homePath / ".cache/thumbnails");
        duruzivoza::MaintenanceRunner::Linux onLinux;
        onLinux.enabled = true;
        onLinux.dataHome = homePath / ".local/share";
        onLinux.configHome = homePath / ".config";
        onLinux.cacheHome = homePath / ".cache";
        onLinux.serviceRuns = [](std::string_view service) { return service == "systemd-resolved"; };
        const std::set<std::string> installed{"/usr/bin/pkexec", "/usr/bin/find", "/usr/bin/resolvectl",
                                              "/usr/bin/update-desktop-database", "/usr/bin/fc-cache"};
        auto runner = std::make_unique<duruzivoza::MaintenanceRunner>(
            held, duruzivoza::BrokenPreferences(homePath), nullptr, [] { return false; }, "/",
            [installed](const std::filesystem::path& program) { return installed.contains(program.native()); },
            std::move(onLinux));
        MaintenanceModel model(std::move(runner), frame.defaults);
        using Task = duruzivoza::MaintenanceTask;
        for (const auto task : {Task::dnsCache, Task::launchServices, Task::quickLook, Task::networkStores,
                                Task::spotlightIndex, Task::fontCache}) {
            model.setSelected(true, task);
        }
        model.setSelected(false, Task::brokenPreferences);
        auto* running = new MaintenanceTabView(frame.store, model, ActivityClock(screenTimers()));
        running->setFixedSize(900 - 240, 820);
        model.start();
        held->release(1);
        waitUntil([&] { return model.completedCount() == 2 && !model.running().empty(); });
        ok = write(running, output.filePath(QStringLiteral("maintenance-running-%1-%2.png").arg(look, language))) && ok;
        held->release(20);
        waitUntil([&] { return !model.isRunning(); });
        auto* idle = new MaintenanceTabView(frame.store, model, ActivityClock(screenTimers()));
        idle->setFixedSize(900 - 240, 820);
        ok = write(idle, output.filePath(QStringLiteral("maintenance-idle-%1-%2.png").arg(look, language))) && ok;
    }
    return ok;
}

} // namespace securityMaintenanceScreens

} // namespace

void deruzev::screens::addStartupAndSecurityScreens(ScreenRegistry& registry) {
    registry.addScreens(QStringLiteral("finding-and-startup-rows"), [](const ScreenPass& pass) {
        return findingAndStartupScreens::writeFindingAndStartupRows(pass.output, pass.look, pass.language);
    });
    registry.addScreens(QStringLiteral("linux-startup"), [](const ScreenPass& pass) {
        return linuxStartupScreens::writeLinuxStartupRows(pass.output, pass.look, pass.language);
    });
    registry.addScreens(QStringLiteral("security-and-maintenance"), [](const ScreenPass& pass) {
        return securityMaintenanceScreens::writeScreens(pass.output, pass.look, pass.language);
    });
}
