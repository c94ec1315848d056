// The onboarding and the access page.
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
#include "ScreensPaths.h"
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

// Onboarding: every page a user of this system meets, over the live readers
// (a settings folder of its own, the home named /home/user); and the
// overview laid out right to left.

namespace onboardingScreens {

class QuietLoginItem final : public LoginItemRegistering {
public:
    std::optional<std::string> registerItem() override { return std::nullopt; }
    std::optional<std::string> unregisterItem() override { return std::nullopt; }
    LoginItemStatus status() override { return LoginItemStatus::notRegistered; }
};

bool writeOnboardingScreens(const QDir& output, const QString& look, const QString& language) {
    QTemporaryDir folder;
    if (!folder.isValid()) {
        return false;
    }
    const std::filesystem::path root = folder.path().toStdString();
    const BrandImages images(std::filesystem::path(DERUZEV_APP_BUNDLE_SOURCE));
    AppUpdater updater;
    OnboardingStep::Parts parts{.timers = screenTimers()};
    parts.loginItem = [] { return std::make_unique<LoginItemController>(std::make_unique<QuietLoginItem>()); };
    parts.notifier = [] { return std::make_unique<WatchNotifier>(); };
    const auto shoot = [&](OnboardingFlow& flow, const OnboardingPage& page, const OnboardingStep::Parts& stepParts,
                           const QString& name, Qt::LayoutDirection direction) {
        flow.setPage(page);
        auto* view = new OnboardingView(flow, updater, images, stepParts);
        view->setLayoutDirection(direction);
        view->setFixedSize(820, 720);
        view->show();
        QCoreApplication::processEvents();
        return write(view, output.filePath(QStringLiteral("onboarding-%1-%2-%3.png").arg(name, look, language)));
    };
    bool ok = true;
    {
        UserDefaults defaults(root / "live");
        Preferences preferences(defaults);
        auto readers = screenScene().onboardingReaders;
        readers.personalFolders = [] { return duruzivoza::PersonalFolderAccess("/home/user"); };
        OnboardingFlow flow(preferences, defaults, readers, screenTimers());
        bool read = false;
        flow.refresh([&] { read = true; });
        waitUntil([&] { return read; });
        const std::pair<OnboardingPage, QString> pages[] = {
            {OnboardingPage::welcome(), QStringLiteral("welcome")},
            {OnboardingPage::overview(), QStringLiteral("overview")},
            {OnboardingPage::step(OnboardingPermission::personalFolders), QStringLiteral("folders")},
            {OnboardingPage::step(OnboardingPermission::notifications), QStringLiteral("watch")},
            {OnboardingPage::done(), QStringLiteral("done")},
        };
        for (const auto& [page, name] : pages) {
            ok = shoot(flow, page, parts, QStringLiteral("live-") + name, Qt::LeftToRight) && ok;
        }
        ok = shoot(flow, OnboardingPage::overview(), parts, QStringLiteral("live-overview-rtl"), Qt::RightToLeft) && ok;
    }
    return ok;
}

} // namespace onboardingScreens

// The access page over a fake machine: the permission list as this system
// has it, then four cards (one with reasons that
// differ, the privacy card with its remedy); the same mirrored; and the page
// after a scan that could read everything.
namespace accessScreens {

struct NoReveal final : FileReveal {
    void reveal(const std::filesystem::path&) override {}
};

bool writeAccessScreens(const QDir& output, const QString& look, const QString& language) {
    QTemporaryDir folder;
    if (!folder.isValid()) {
        return false;
    }
    using duruzivoza::AccessObstacle;
    using Kind = AccessObstacle::Kind;
    const std::filesystem::path home = "/home/ada";
    UserDefaults defaults(folder.path().toStdString());
    Preferences preferences(defaults);
    WindowState windowState(defaults);
    CleanerStore::Parts storeParts;
    storeParts.makeCleaners = [] { return CleanerStore::CleanerList{}; };
    storeParts.homeDirectory = home;
    CleanerStore store(std::move(storeParts));
    store.scan().setHasScannedForTesting(true);

    const auto page = [&](duruzivoza::AccessReport report, Qt::LayoutDirection direction) {
        store.scan().setAccessReportForTesting(std::move(report));
        PermissionListModel::Parts listParts;
        listParts.home = home;
        listParts.fileSystem.inspect = [](const std::filesystem::path&) { return duruzivoza::AccessInspection{}; };
        listParts.fileSystem.read = [](const std::filesystem::path&, bool) -> std::optional<std::int32_t> {
            return std::nullopt;
        };
        // As on this system: no permission opens the places privacy controls close.
        listParts.readers.lacking = {OnboardingPermission::fullDiskAccess, OnboardingPermission::finder};
        listParts.background = [](std::function<void()>) {};
        auto target = PermissionRescanTarget::of(store);
        auto* model = new PermissionListModel(preferences, *target, std::move(listParts));
        auto* list = new PermissionList(std::move(target), model);
        auto* view = new AccessSectionView(store, windowState, list,
                                           AccessSectionView::Parts{home, std::make_shared<NoReveal>(), [] {}, {}});
        view->setLayoutDirection(direction);
        view->setMinimumSize(760, 1180);
        // Wrapped texts take their height from their width: let the layout settle first.
        view->adjustSize();
        view->show();
        for (int pass = 0; pass < 3; ++pass) {
            QCoreApplication::processEvents();
        }
        return view;
    };

    duruzivoza::AccessReport full;
    full.fullDiskAccess = duruzivoza::FullDiskAccessStatus::undetermined;
    full.codeSignature = duruzivoza::CodeSignatureStatus::unsigned_;
    full.unreadableFileCount = 1284;
    full.isTruncated = true;
    full.obstacles = {
        {home / ".local/share/evolution/mail", home / ".local/share/evolution", Kind::privacyControl, EPERM},
        {home / ".config/Signal/sql/db.sqlite", std::nullopt, Kind::privacyControl, EPERM},
        {home /
             ".local/share/containers/storage/overlay/0f3c5e8b2d7a9c1e4f6a8b0d2c4e6f8a0b2d4c6e8f0a2b4d6c8e0f2a4b6d8c0e/"
             "diff/usr/lib/x86_64-linux-gnu/somewhat-long-library-name.so",
         home / ".local/share/containers", Kind::ownership, EACCES},
        {"/var/lib/private", std::nullopt, Kind::ownership, std::nullopt},
        {"/usr/lib/modules", std::nullopt, Kind::systemProtected, EPERM},
        {home / ".cache/gone", home / ".cache", Kind::unknown, ENOENT},
    };
    bool ok = true;
    ok = write(page(full, Qt::LeftToRight),
               output.filePath(QStringLiteral("access-cards-%1-%2.png").arg(look, language))) &&
         ok;
    ok = write(page(full, Qt::RightToLeft),
               output.filePath(QStringLiteral("access-cards-rtl-%1-%2.png").arg(look, language))) &&
         ok;
    ok = write(page(duruzivoza::AccessReport{}, Qt::LeftToRight),
               output.filePath(QStringLiteral("access-empty-%1-%2.png").arg(look, language))) &&
         ok;
    return ok;
}

} // namespace accessScreens

} // namespace

void deruzev::screens::addOnboardingScreens(ScreenRegistry& registry) {
    registry.addScreens(QStringLiteral("access"), [](const ScreenPass& pass) {
        return accessScreens::writeAccessScreens(pass.output, pass.look, pass.language);
    });
    registry.addScreens(QStringLiteral("onboarding"), [](const ScreenPass& pass) {
        return onboardingScreens::writeOnboardingScreens(pass.output, pass.look, pass.language);
    });
}
