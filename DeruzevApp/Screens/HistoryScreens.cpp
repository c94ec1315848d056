// The removal history.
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
#include "Store/Sessions/CleanupSession.h"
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

// The removal history: empty, then full (today open with a row whose copy
// is still in the Trash, a long path, a permanent deletion, older days
// closed), over a log in a temporary folder.
namespace historyScreens {

bool writeHistoryScreens(const QDir& output, const QString& look, const QString& language) {
    QTemporaryDir folder;
    if (!folder.isValid()) {
        return false;
    }
    const std::filesystem::path root = folder.path().toStdString();
    auto log = std::make_shared<duruzivoza::RemovalLog>(root / "removals", duruzivoza::DayFormatter::shared(),
                                                        duruzivoza::systemClock());
    CleanerStore::Parts parts;
    parts.makeCleaners = [] { return CleanerStore::CleanerList{}; };
    parts.homeDirectory = "/home/user";
    parts.removalLog = log;
    CleanerStore store(std::move(parts));
    const auto now = std::chrono::system_clock::now();
    const HistoryView::Parts viewParts{log, [now] { return now; }, "/home/user", nullptr, {}, screenTimers()};

    bool ok = true;
    {
        auto* empty = new HistoryView(store, viewParts);
        empty->setMinimumSize(760, 560);
        ok = write(empty, output.filePath(QStringLiteral("history-empty-%1-%2.png").arg(look, language))) && ok;
    }
    std::filesystem::create_directories(root / "Trash/files");
    std::ofstream(root / "Trash/files/Design Studio.AppImage").put('x');
    const auto entry = [](std::string path, std::int64_t bytes, std::optional<std::filesystem::path> trashed,
                          std::chrono::system_clock::time_point when) {
        return duruzivoza::RemovalRecord(std::move(path), bytes, bytes, 0, 0, duruzivoza::EvidenceLevel::strong,
                                         trashed ? "trash" : "delete", std::move(trashed), when);
    };
    const auto day = std::chrono::hours(24);
    log->append(entry("/home/user/Applications/Design Studio.AppImage", 1'480'000'000,
                      root / "Trash/files/Design Studio.AppImage", now - std::chrono::minutes(20)));
    log->append(entry("/home/user/.cache/some-build-tool/with/a/rather/deep/folder/that/goes/on/and/on", 312'000'000,
                      std::nullopt, now - std::chrono::minutes(10)));
    log->append(entry("/var/tmp/old-installer.deb", 0, std::nullopt, now - std::chrono::minutes(5)));
    log->append(entry("/home/user/Downloads/archive.zip", 84'000'000, std::nullopt, now - day));
    log->append(entry("Docker image prune", 2'100'000'000, std::nullopt, now - 3 * day));
    store.cleanup().reloadRemovalTotals();
    {
        auto* full = new HistoryView(store, viewParts);
        full->setMinimumSize(760, 720);
        full->show();
        waitFor([&] { return full->lifetimeCard()->totals().itemCount == 5 && !full->isReading(); });
        ok = write(full, output.filePath(QStringLiteral("history-full-%1-%2.png").arg(look, language))) && ok;
    }
    return ok;
}

} // namespace historyScreens

} // namespace

void deruzev::screens::addHistoryScreens(ScreenRegistry& registry) {
    registry.addScreens(QStringLiteral("history"), [](const ScreenPass& pass) {
        return historyScreens::writeHistoryScreens(pass.output, pass.look, pass.language);
    });
}
