// The settings window and the problem-report sheet.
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

// The settings window's desktop as the screens show it: the login item
// awaiting approval after a failed change, notices with no server to show them.
struct ScreensLoginItem final : LoginItemRegistering {
    std::optional<std::string> registerItem() override { return std::string("Not a directory"); }
    std::optional<std::string> unregisterItem() override { return std::nullopt; }
    LoginItemStatus status() override { return LoginItemStatus::requiresApproval; }
};

struct ScreensNotifier final : WatchNotifying {
    void say(std::int64_t, Completion done) override { done(); }
    void post(const MachineNotice&, Completion done) override { done(); }
    void requestPermission(std::function<void(bool)> done) override { done(false); }
    void isPermitted(std::function<void(std::optional<bool>)> done) override { done(false); }
};

// The settings window's four tabs with every callout showing: the window as
// it opens, and each tab's whole form.
bool writeSettings(const QDir& output, const QString& look, const QString& language) {
    QTemporaryDir folder;
    if (!folder.isValid()) {
        return false;
    }
    UserDefaults defaults(std::filesystem::path(folder.path().toStdString()) / "settings");
    Preferences preferences(defaults);
    auto parts = std::make_shared<CompositionParts>();
    parts->homeDirectory = std::filesystem::path(folder.path().toStdString()) / "home";
    auto& storeParts = parts->storeParts;
    storeParts.makeCleaners = [] { return CleanerStore::CleanerList{}; };
    storeParts.homeDirectory = parts->homeDirectory;
    storeParts.fullDiskAccess = [] { return duruzivoza::FullDiskAccessStatus::undetermined; };
    storeParts.codeSignature = [] { return duruzivoza::CodeSignatureStatus::undetermined; };
    storeParts.listedVolumes = [] { return std::vector<std::filesystem::path>{"/"}; };
    storeParts.volumeReadings = [] { return std::vector<duruzivoza::VolumeReading>{}; };
    storeParts.homeCapacity = [](const std::filesystem::path&) {
        return HomeVolumeCapacity{182'400'000'000, 494'380'000'000, std::filesystem::path("/")};
    };
    CleanerStore store(storeParts);
    WindowState windowState(defaults);
    CleanerStore::Module cache;
    cache.id = "cache";
    cache.title = ScanModules::title(ScanModule::cache);
    cache.state = ModuleState::ready();
    store.scan().setModulesForTesting({cache});
    // Every callout on: permanent deletion, a short stale age, the personal
    // folders, every module off, another language than the launch's.
    preferences.setRemovalMethod(duruzivoza::RemovalPreference::permanent);
    preferences.setStaleTemporaryDays(3);
    preferences.setScansProtectedFolders(true);
    for (const auto module : ScanModules::allCases()) {
        preferences.setEnabled(false, module);
    }
    preferences.setLanguage(language == QStringLiteral("tr") ? LanguagePreference::english
                                                             : LanguagePreference::turkish);
    preferences.setWatchInterval(duruzivoza::WatchInterval::weekly);

    SettingsEnvironment environment{.timers = screenTimers()};
    environment.preferences = &preferences;
    environment.store = &store;
    environment.windowState = &windowState;
    environment.notifier = std::make_shared<ScreensNotifier>();
    environment.loginItem = [] { return std::make_unique<ScreensLoginItem>(); };
    environment.homeDirectory = parts->homeDirectory;
    environment.inBackground = [](std::function<void()>) {};
    environment.relaunch = [](const std::function<void(const std::string&)>& onFailure) {
        onFailure("No such file or directory");
    };
    SettingsWindow window(environment);
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.show();
    QCoreApplication::processEvents();
    // The failures a user would have met.
    window.view().general()->loginSwitch()->click();
    window.view().language()->relaunchButton()->click();
    bool ok = true;
    static const char* names[] = {"general", "scan", "removal", "language"};
    for (int index = 0; index < 4; ++index) {
        window.view().setCurrentIndex(index);
        QCoreApplication::processEvents();
        const QString name = QString::fromLatin1(names[index]);
        const auto path = output.filePath(QStringLiteral("settings-%1-%2-%3.png").arg(name, look, language));
        ok = window.grab().save(path, "PNG") && ok;
        auto* form = window.view().tab(index)->findChild<SettingsForm*>();
        const auto whole = output.filePath(QStringLiteral("settings-%1-form-%2-%3.png").arg(name, look, language));
        ok = form && form->content()->grab().save(whole, "PNG") && ok;
    }
    if (!ok) {
        std::fprintf(stderr, "DeruzevScreens: could not write the settings sheets\n");
    }
    return ok;
}

// The problem-report sheet in its four moments: collecting, a mail draft
// opened, the file revealed, and a report that could not be written.
namespace reportScreens {

class QuietComposer final : public MailComposing {
public:
    bool available = true;
    bool canCompose() const override { return available; }
    void compose(const MailDraft&) const override {}
};

bool writeReportScreens(const QDir& output, const QString& look, const QString& language) {
    QTemporaryDir folder;
    if (!folder.isValid()) {
        return false;
    }
    const std::filesystem::path root(folder.path().toStdString());
    CleanerStore store{[&] {
        CleanerStore::Parts parts;
        parts.makeCleaners = [] { return CleanerStore::CleanerList{}; };
        parts.homeDirectory = root / "home";
        return parts;
    }()};
    auto composer = std::make_shared<QuietComposer>();
    auto parts = [&](bool collects) {
        ProblemReportModel::Parts made;
        made.facts = [](duruzivoza::PrivilegedHelperState) {
            return duruzivoza::ProblemReport::Facts{{"Deruzev", "1.0 (1)"},
                                                    {"OS", "Debian GNU/Linux 12 (bookworm) 6.1"},
                                                    {"Model", "ThinkPad X1 Carbon Gen 11"},
                                                    {"Chip", "13th Gen Intel(R) Core(TM) i7-1365U"},
                                                    {"Memory", "32 GB"},
                                                    {"Disk", "212.4 GB free of 1 TB"},
                                                    {"Language", "en-GB"},
                                                    {"Memory helper", "ready"}};
        };
        made.collect = [composer](const duruzivoza::ProblemReport::Facts& facts) {
            return ProblemReportModel::Collected{
                duruzivoza::ProblemReport::factLines(facts) +
                    "\n\n--- Log, last 24 hours ---\n"
                    "2026-12-13T09:14:02.118Z info app: scan started\n"
                    "2026-12-13T09:14:09.540Z error measurement: ~/.cache/\u2026 not read: Permission denied (13)\n"
                    "2026-12-13T09:14:11.002Z info app: scan finished\n\n"
                    "--- Crash reports, last 14 days ---\n(none)",
                composer};
        };
        made.background = [collects](std::function<void()> job) {
            if (collects) {
                job();
            }
        };
        made.reportsFolder = root / "reports";
        made.now = [] { return std::chrono::system_clock::now(); };
        made.reveal = [](const std::filesystem::path&, std::function<void()>) {};
        made.copyText = [](const QString&) {};
        made.shortVersion = "1.0";
        return made;
    };
    auto settle = [](ProblemReportSheet& sheet) { waitFor([&] { return static_cast<bool>(sheet.model().report()); }); };
    bool ok = true;
    auto shot = [&](const QString& name, bool collects, const std::function<void(ProblemReportSheet&)>& prepare) {
        auto* sheet = new ProblemReportSheet(store, parts(collects), [] {});
        sheet->show();
        if (collects) {
            settle(*sheet);
        }
        prepare(*sheet);
        ok = write(sheet, output.filePath(QStringLiteral("report-%1-%2-%3.png").arg(name, look, language))) && ok;
    };
    shot(QStringLiteral("collecting"), false, [](ProblemReportSheet&) {});
    shot(QStringLiteral("mail-opened"), true, [](ProblemReportSheet& sheet) {
        sheet.editor()->setPlainText(QStringLiteral("The scan stops at the caches every time."));
        sheet.model().send();
    });
    shot(QStringLiteral("revealed"), true, [&](ProblemReportSheet& sheet) {
        composer->available = false;
        sheet.model().send();
        composer->available = true;
    });
    shot(QStringLiteral("write-failure"), true, [&](ProblemReportSheet& sheet) {
        std::filesystem::remove_all(root / "reports");
        QFile blocker(QString::fromStdString((root / "reports").string()));
        blocker.open(QIODevice::WriteOnly);
        blocker.close();
        sheet.model().send();
        std::filesystem::remove(root / "reports");
    });
    return ok;
}

} // namespace reportScreens

} // namespace

void deruzev::screens::addSettingsScreens(ScreenRegistry& registry) {
    registry.addScreens(QStringLiteral("settings"),
                        [](const ScreenPass& pass) { return writeSettings(pass.output, pass.look, pass.language); });
    registry.addScreens(QStringLiteral("report"), [](const ScreenPass& pass) {
        return reportScreens::writeReportScreens(pass.output, pass.look, pass.language);
    });
}
