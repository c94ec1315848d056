// The tab frame: the detail screens and the frame's pieces, and the main window at its usual
// and its smallest size.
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

// The detail area of the smallest window (900 by 620, less the sidebar).
QWidget* detailScreen(FrameModel& model, AppTab tab, Qt::LayoutDirection direction) {
    auto* screen =
        makeDetailScreen(SidebarSelection::ofTab(tab), {&model.store, &model.windowState, [] {},
                                                        ActivityClock(screenTimers()), screenScene().reveal});
    screen->setLayoutDirection(direction);
    screen->setFixedSize(900 - 240, 620);
    return screen;
}

Sheet* screensSheet(FrameModel& model) {
    return sheet(1440, {row({detailScreen(model, AppTab::space, Qt::LeftToRight),
                             detailScreen(model, AppTab::space, Qt::RightToLeft)},
                            24),
                        row({detailScreen(model, AppTab::cleanup, Qt::LeftToRight),
                             detailScreen(model, AppTab::overview, Qt::LeftToRight)},
                            24)});
}

Sheet* framePiecesSheet(FrameModel& model) {
    using Verb = CleanupBar::Verb;
    const duruzivoza::EstimateTotal here{1'234'000'000, false};
    const duruzivoza::EstimateTotal lower{56'000'000, true};
    std::vector<QWidget*> bars{
        new CleanupBar({3, 12}, {CleanupPromise::Here{here}}, Verb::clean, true, {}),
        new CleanupBar({2, 12}, {CleanupPromise::Split{lower, here}}, Verb::clean, true, {}),
        new CleanupBar({0, 12}, {CleanupPromise::NothingSelected{}}, Verb::clean, true, {}),
        new CleanupBar({1, 1}, {CleanupPromise::Here{here}}, Verb::quitAndUninstall, true, {}),
    };
    std::vector<CleanerStore::ScanFeedLine> lines;
    for (const char* subject :
         {"/home/user/.cache/org.example.App", "/home/user", "/opt/tools/share/cache",
          "/home/user/Projects/site/node_modules", "/home/user/.cache/thumbnails", "/var/tmp/build"}) {
        lines.push_back({QUuid::createUuid(), subject});
    }
    auto* feed = new ScanFeed(lines, true, "/home/user", screenTimers());
    feed->setFixedWidth(420);
    auto* placeholders = row({new ScanPlaceholder(model.store, QStringLiteral("internaldrive")),
                              new ScanPlaceholder(model.store, QStringLiteral("sparkles"))});
    placeholders->setFixedHeight(260);
    CleanerStore::Module counting;
    counting.partialItemCount = 1234;
    auto* blank = new BlankLine(Typography::system(15), Qt::AlignLeading, new RunningCount(counting, screenTimers()));

    auto* main = new TokenLabel(text(AppTabs::purpose(AppTab::cleanup)), Brand::label());
    main->setWordWrap(true);
    main->setAlignment(Qt::AlignTop | Qt::AlignLeading);
    auto* side = new SideDetailLayout(
        true, [](double width) { return std::max(width - 452, width / 2); }, 24, [] {}, main,
        [] {
            auto* body = new QWidget;
            auto* column = new QVBoxLayout(body);
            column->setContentsMargins(0, 0, 0, 0);
            column->addWidget(new SideDetailHeader(
                text(ScanModules::title(ScanModule::largeAndDuplicate)) + QStringLiteral(" — ") +
                    text(AppTabs::purpose(AppTab::space)),
                nullptr, new MonoFoot(text(formatted(duruzivoza::EstimateTotal{1'234'000'000, true})))));
            auto* scrolled = new TokenLabel(text(AppTabs::purpose(AppTab::applications)), Brand::label());
            scrolled->setWordWrap(true);
            column->addWidget(new DetailScroll(scrolled), 1);
            return body;
        },
        screenTimers());
    side->setFixedSize(900 - 240, 240);
    return sheet(760, {caption("CleanupBar"), grid(bars, 1), caption("ScanFeed"), feed, caption("ScanPlaceholder"),
                       placeholders, caption("RunningCount / BlankLine"), blank, caption("SideDetailLayout"), side});
}

// The main window over a composition root of its own (a temporary settings
// folder and home, no modules, nothing of the machine read): the onboarding
// face, then the split view with each of the nine sidebar entries.
// The main window at `size`, every screen of the sidebar; the smallest
// window (900 by 620) as "smallest".
bool writeWindow(const QDir& output, const QString& look, const QString& language, QSize size = {980, 680},
                 const QString& kind = QStringLiteral("window")) {
    QTemporaryDir folder;
    if (!folder.isValid()) {
        std::fprintf(stderr, "DeruzevScreens: no temporary folder\n");
        return false;
    }
    const std::filesystem::path root(folder.path().toStdString());
    auto parts = std::make_shared<CompositionParts>();
    parts->settingsFolder = root / "config";
    parts->homeDirectory = root / "home";
    parts->removalLog = std::make_shared<duruzivoza::RemovalLog>(root / "log", duruzivoza::DayFormatter::shared(),
                                                                 duruzivoza::systemClock());
    parts->makers = {};
    auto& store = parts->storeParts;
    store.fullDiskAccess = [] { return duruzivoza::FullDiskAccessStatus::undetermined; };
    store.codeSignature = [] { return duruzivoza::CodeSignatureStatus::undetermined; };
    store.listedVolumes = [] { return std::vector<std::filesystem::path>{"/"}; };
    store.volumeReadings = [] { return std::vector<duruzivoza::VolumeReading>{}; };
    store.homeCapacity = [](const std::filesystem::path&) {
        return HomeVolumeCapacity{182'400'000'000, 494'380'000'000, std::filesystem::path("/")};
    };
    DeruzevApp app(screenFactories(parts));
    // Badges as after a scan: the free space and the last scan's findings.
    app.store().volume().setAvailableBytesForTesting(182'400'000'000);
    LastScan last;
    last.cleanupFound = {12'345'678'901, false};
    app.store().scan().setLastScanForTesting(last);
    app.applicationIndex().setApplications(std::vector<std::filesystem::path>(42));

    MainWindowPresenter presenter{[] {}};
    MainWindowView::Options options;
    options.openStore = [](bool) {};
    options.presenter = &presenter;
    options.detailFactory = liveDetailFactory(screenScene());
    MainWindowView view(app, screenScene(), std::move(options));
    view.setLayoutDirection(DeruzevApp::interfaceDirection());
    view.resize(size);
    view.show();
    QCoreApplication::processEvents();
    auto save = [&](const QString& name) {
        QCoreApplication::processEvents();
        const auto path = output.filePath(QStringLiteral("%1-%2-%3-%4.png").arg(kind, name, look, language));
        const bool written = view.grab().save(path, "PNG");
        if (!written) {
            std::fprintf(stderr, "DeruzevScreens: could not write %s\n", qPrintable(path));
        }
        return written;
    };
    bool ok = true;
    if (app.onboarding().isActive()) {
        // A window just shown can still be blank in its first frames (offscreen, the
        // welcome page came out empty in most runs): let it settle as long as the
        // slowest movement takes before the picture is taken.
        QDeadlineTimer settled(Brand::slide().durationMilliseconds + 100);
        while (!settled.hasExpired()) {
            turnEventLoop();
        }
        ok = save(QStringLiteral("onboarding")) && ok;
        app.onboarding().finish();
        waitFor([&] { return !view.isFading(); });
    }
    for (const auto& selection : SidebarSelection::every()) {
        app.windowState().setSidebarSelection(selection);
        ok = save(QString::fromStdString(selection.rawValue()).replace(':', '-')) && ok;
    }
    return ok;
}

} // namespace

void deruzev::screens::addFrameScreens(ScreenRegistry& registry) {
    registry.addSheet(QStringLiteral("frame-screens"), [](const ScreenPass& pass) { return screensSheet(pass.frame); });
    registry.addSheet(QStringLiteral("frame-pieces"),
                      [](const ScreenPass& pass) { return framePiecesSheet(pass.frame); });
    registry.addScreens(QStringLiteral("window"),
                        [](const ScreenPass& pass) { return writeWindow(pass.output, pass.look, pass.language); });
    registry.addScreens(QStringLiteral("smallest"), [](const ScreenPass& pass) {
        return writeWindow(pass.output, pass.look, pass.language,
                           {MainWindowView::minimumWidth, MainWindowView::minimumHeight}, QStringLiteral("smallest"));
    });
}
