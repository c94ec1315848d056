// The cleanup: the run screens, the groups, the review of a plan, the cleanup tab and the
// module panes.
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
#include "Store/Sessions/ScanSession.h"
#include "Store/Sessions/SelectionSession.h"
#include "Store/Sessions/StoreFigures.h"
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

// The run screens of the cleanup sheet: the progress at 5 of 10, and a
// result with failures, a skip, a removal the log missed and two volumes,
// each in the sheet's content size.
Sheet* runScreensSheet(FrameModel& frame) {
    using duruzivoza::PlannedAction;
    using duruzivoza::RemovalAttempt;
    using duruzivoza::RemovalItemResult;
    using duruzivoza::RemovalOutcome;
    using duruzivoza::RemovalRecord;
    const std::string home = frame.store.homeDirectory().string();
    auto removedTo = [&](const std::string& path, std::int64_t bytes, std::optional<std::filesystem::path> trashed,
                         std::optional<std::string> logFailure = std::nullopt) {
        const char* method = trashed ? "trash" : "permanent";
        return RemovalAttempt::forPath(
            path, RemovalOutcome::removed(RemovalRecord(path, bytes, bytes, 0, 0, duruzivoza::EvidenceLevel::strong,
                                                        method, std::move(trashed), {}),
                                          std::move(logFailure)));
    };
    duruzivoza::RemovalRunResult result;
    result.items.push_back(RemovalItemResult{
        "a",
        "Build caches",
        PlannedAction::trash(),
        {removedTo(home + "/.cache/bazel", 4'210'000'000, home + "/.local/share/Trash/files/bazel/")}});
    result.items.push_back(RemovalItemResult{"b",
                                             "Old installers",
                                             PlannedAction::delete_(),
                                             {removedTo(home + "/Downloads/setup.AppImage", 812'000'000, {})}});
    result.items.push_back(RemovalItemResult{
        "c",
        "Unused container images",
        PlannedAction::run("docker image prune"),
        {RemovalAttempt::forSubject(
            "docker image prune --all --force",
            RemovalOutcome::removed(RemovalRecord("Unused container images", 0, 0, 0, 0,
                                                  duruzivoza::EvidenceLevel::certain, "call", std::nullopt, {})))}});
    std::vector<RemovalAttempt> locked;
    for (int i = 0; i < 8; ++i) {
        locked.push_back(RemovalAttempt::forPath(home + "/.cache/org.example.sync/shard-" + std::to_string(i),
                                                 RemovalOutcome::failed("Operation not permitted")));
    }
    result.items.push_back(RemovalItemResult{"d", "Sync client cache", PlannedAction::trash(), locked});
    result.items.push_back(RemovalItemResult{
        "e",
        "Browser cache",
        PlannedAction::trash(),
        {RemovalAttempt::forPath(home + "/.cache/browser", RemovalOutcome::skipped("It is no longer there."))}});
    result.items.push_back(
        RemovalItemResult{"f",
                          "Thumbnails",
                          PlannedAction::trash(),
                          {removedTo(home + "/.cache/thumbnails", 96'000'000,
                                     home + "/.local/share/Trash/files/thumbnails/", "No space left on device")}});
    result.gains = {
        duruzivoza::VolumeGain{"/", "System", 5'118'000'000, std::nullopt},
        duruzivoza::VolumeGain{"/mnt/data", std::nullopt, std::nullopt, "The volume is no longer mounted."}};

    auto* progress = new RunProgressView(frame.store.homeDirectory());
    progress->setProgress(duruzivoza::RemovalProgress{home + "/.cache/org.example.app/http-cache", 5, 10});
    progress->setFixedSize(580, 220);
    auto* results = new RunResultView(frame.store, std::move(result),
                                      std::make_shared<DesktopFileReveal>(QDBusConnection(QString())));
    results->setFixedSize(580, 520);
    return sheet(640, {caption("RunProgressView"), progress, caption("RunResultView"), results});
}

// A disk group with a row in every state, shown in the side detail both ways
// round, and group cards: one partly selected, one open in place.
Sheet* groupsSheet() {
    using duruzivoza::CleanupItem;
    using duruzivoza::RemovalMethod;
    using duruzivoza::RiskTier;
    static CleanerStore* store = [] {
        CleanerStore::Parts parts;
        parts.makeCleaners = [] { return CleanerStore::CleanerList{}; };
        parts.homeDirectory = "/home/user";
        return new CleanerStore(parts);
    }();
    auto item = [](std::string id, std::string title, RiskTier risk, std::optional<std::int64_t> bytes,
                   RemovalMethod method = RemovalMethod::byPreference()) {
        CleanupItem made;
        made.id = std::move(id);
        made.title = std::move(title);
        made.groupID = "cache.group.temporary";
        made.path = "/home/user/.cache/" + made.id;
        made.risk = risk;
        made.reclaimableBytes = bytes;
        made.method = std::move(method);
        made.evidence = duruzivoza::EvidenceLevel::certain;
        return scanned(std::move(made));
    };
    std::vector<CleanupItem> items{
        item("on", "Thumbnails", RiskTier::on, 1'200'000'000),
        item("off", "Font cache", RiskTier::off, 640'000'000),
        item("locked", "Browser profile cache", RiskTier::locked, 2'400'000'000),
        item("unlocked", "Mail attachments", RiskTier::locked, 310'000'000),
        item("stuck", "System font registry", RiskTier::locked, 20'000'000,
             RemovalMethod::notRemovable("Held by the system; it is rebuilt at every start.")),
        item("blocked", "Editor build products", RiskTier::on, 900'000'000),
        item("kept", "Shared runtime", RiskTier::on, 150'000'000,
             RemovalMethod::notRemovable("Other applications still use it.")),
        item("unknown", "Package downloads", RiskTier::on, std::nullopt),
        item("partial", "Compiler cache", RiskTier::on, 4'100'000'000),
        item("info", "Temporary folder of the session: cleared by the system when you log out", RiskTier::info, 80'000),
    };
    items[0].warning = "Rebuilt the next time a folder is opened.";
    items[1].warning = "Applications start more slowly once while the cache is rebuilt.";
    items[2].warning = "Signed-in sessions of the browser are kept here.";
    items[3].warning = "Attachments are downloaded again when a message is opened.";
    items[5].preconditions = {{"Quit the editor first.", false, {}}, {"Stop the running build.", false, {}}};
    items[8].isPartialMeasurement = true;
    items[8].evidence = duruzivoza::EvidenceLevel::weak;
    items[9].evidence = duruzivoza::EvidenceLevel::nameOnly;
    CleanerStore::Module cache;
    cache.id = ScanModules::id(ScanModule::cache);
    cache.title = ScanModules::title(ScanModule::cache);
    cache.symbolName = std::string(ScanModules::symbolName(ScanModule::cache));
    cache.state = ModuleState::ready();
    cache.items = items;
    CleanerStore::Module junk = cache;
    junk.id = ScanModules::id(ScanModule::userJunk);
    junk.title = ScanModules::title(ScanModule::userJunk);
    junk.items.clear();
    for (int index = 0; index < 3; ++index) {
        auto made = item("junk" + std::to_string(index), "installer-" + std::to_string(10 - index * 4) + ".deb",
                         RiskTier::on, 300'000'000 * (index + 1));
        made.groupID = "junk.group.installers";
        junk.items.push_back(made);
    }
    store->scan().setModulesForTesting({cache, junk});
    store->selection().setUnlockedItemIDsForTesting({"unlocked"});
    store->selection().setSelectedItemIDsForTesting({"on", "unlocked", "junk0"});
    const auto cacheGroup = store->figures().groups(store->scan().modules()[0]).at(0);
    const auto junkGroup = store->figures().groups(store->scan().modules()[1]).at(0);

    auto detail = [&](Qt::LayoutDirection direction) {
        auto* shown = new GroupDetail(*store, store->scan().modules()[0], cacheGroup, screenTimers());
        shown->setLayoutDirection(direction);
        shown->setFixedSize(520, 560);
        return shown;
    };
    auto* mixed = new GroupCard(*store, store->scan().modules()[1], junkGroup, false, screenTimers());
    auto* closedMixed = new GroupCard(*store, store->scan().modules()[1], junkGroup, false, screenTimers());
    closedMixed->pressHeader();
    auto* open = new GroupCard(*store, store->scan().modules()[0], cacheGroup, true, screenTimers());
    for (auto* card : {mixed, closedMixed, open}) {
        card->setFixedWidth(520);
    }
    return sheet(1120, {caption("GroupDetail"), row({detail(Qt::LeftToRight), detail(Qt::RightToLeft)}, 24),
                        caption("GroupCard"), row({closedMixed, mixed}, 24), open});
}

// The cleanup sheet's review of a mixed plan: Trash, delete and call badges, a
// locked entry with its prompt, blocked and unavailable entries, an entry
// with three paths unfolded, and all four notes.
namespace CleanupReviewScreen {

struct NoReveal final : FileReveal {
    void reveal(const std::filesystem::path&) override {}
};

duruzivoza::PlannedRemoval planned(std::string id, std::string title, duruzivoza::PlannedAction action,
                                   std::optional<std::int64_t> bytes, std::vector<std::filesystem::path> paths) {
    duruzivoza::PlannedRemoval entry;
    entry.itemID = std::move(id);
    entry.title = std::move(title);
    entry.action = std::move(action);
    entry.estimatedBytes = bytes;
    entry.paths = std::move(paths);
    entry.risk = duruzivoza::RiskTier::on;
    entry.reversibility = duruzivoza::Reversibility::trash;
    entry.followsPreference = entry.action.kind() == duruzivoza::PlannedAction::Kind::trash ||
                              entry.action.kind() == duruzivoza::PlannedAction::Kind::delete_;
    return entry;
}

duruzivoza::RemovalPlan mixedPlan(const std::filesystem::path& home) {
    using duruzivoza::PlannedAction;
    duruzivoza::RemovalPlan plan;
    auto locked = planned("locked", "Mail downloads", PlannedAction::trash(), 734'003'200,
                          {home / ".local/share/mail-client/downloads"});
    locked.risk = duruzivoza::RiskTier::locked;
    locked.followsPreference = false;
    locked.warning = "Attachments you saved only here are removed with it.";
    auto caches = planned("caches", "Browser caches", PlannedAction::trash(), 1'288'490'188,
                          {home / ".cache/browser/Default/Cache", home / ".cache/browser/Default/Code Cache",
                           home / ".cache/browser/Profile 1/Cache"});
    caches.isPartialMeasurement = true;
    auto logs = planned("logs", "Old logs", PlannedAction::delete_(), 52'428'800, {home / ".local/state/old.log"});
    logs.reversibility = duruzivoza::Reversibility::none;
    auto images =
        planned("images", "Unused container images", PlannedAction::run("Container engine call"), std::nullopt, {});
    duruzivoza::RemovalCommand prune;
    prune.executable = "/usr/bin/podman";
    prune.arguments = {"image", "prune"};
    images.calls = {duruzivoza::CallTarget{duruzivoza::RemovalCall(prune)}};
    images.reversibility = duruzivoza::Reversibility::none;
    auto blocked =
        planned("blocked", "Editor caches", PlannedAction::blocked("x"), std::nullopt, {home / ".config/Editor/Cache"});
    duruzivoza::Precondition running;
    running.statement = "The editor is not running.";
    running.isSatisfied = false;
    blocked.preconditions = {running};
    auto unavailable =
        planned("process", "Background helper",
                PlannedAction::unavailableInThisVersion(duruzivoza::L("plan.unsupported.signal")), 12'000'000, {});
    plan.entries = {locked, caches, logs, images, blocked, unavailable};
    return plan;
}

bool write(const QDir& output, const QString& look, const QString& language) {
    CleanerStore::Parts parts;
    parts.makeCleaners = [] { return CleanerStore::CleanerList{}; };
    parts.homeDirectory = "/home/ada";
    parts.fullDiskAccess = [] { return duruzivoza::FullDiskAccessStatus::undetermined; };
    parts.codeSignature = [] { return duruzivoza::CodeSignatureStatus::undetermined; };
    parts.listedVolumes = [] { return std::vector<std::filesystem::path>{"/"}; };
    parts.volumeReadings = [] { return std::vector<duruzivoza::VolumeReading>{}; };
    parts.homeCapacity = [](const std::filesystem::path&) {
        return HomeVolumeCapacity{182'400'000'000, 494'380'000'000, std::filesystem::path("/")};
    };
    parts.removalLog = nullptr;
    CleanerStore store(parts);
    store.cleanup().setCleanupPhaseForTesting(CleanupPhase{CleanupPhase::Review{mixedPlan(parts.homeDirectory)}});
    CleanupSheet sheet(store, nullptr, std::make_shared<NoReveal>());
    sheet.setLayoutDirection(DeruzevApp::interfaceDirection());
    sheet.show();
    if (auto* review = sheet.review()) {
        review->model()->toggleUnfolded(2);
        review->confirmationField()->field()->setText(QStringLiteral("REM"));
    }
    QCoreApplication::processEvents();
    const auto path = output.filePath(QStringLiteral("cleanup-review-%1-%2.png").arg(look, language));
    const bool written = sheet.grab().save(path, "PNG");
    if (!written) {
        std::fprintf(stderr, "DeruzevScreens: could not write %s\n", qPrintable(path));
    }
    return written;
}

} // namespace CleanupReviewScreen

// The cleanup tab and the module panes after a scan: a cache module with a
// failure, groups and notes, modules waiting for a permission, stopped and
// unavailable (the container engine's application installed, so its start
// offer shows), and the startup and security modules with their counts.
bool writeCleanupScreens(const QDir& output, const QString& look, const QString& language) {
    QTemporaryDir folder;
    if (!folder.isValid()) {
        return false;
    }
    const std::filesystem::path root(folder.path().toStdString());
    const auto home = root / "home";
    const auto applications = root / "system/usr/share/applications";
    std::filesystem::create_directories(applications);
    std::ofstream(applications / "docker-desktop.desktop")
        << "[Desktop Entry]\nType=Application\nName=Docker Desktop\nExec=/opt/docker-desktop/bin/docker-desktop\n";
    Workspace quiet;
    quiet.open = [](const QUrl&) { return true; };
    quiet.start = [](const std::vector<std::string>&) { return true; };
    quiet.exists = duruzivoza::DockerDesktop::fileExists;
    quiet.systemRoot = root / "system";
    const Workspace::Override workspace(quiet);
    UserDefaults defaults(root / "settings");
    CleanerStore store{[&] {
        CleanerStore::Parts parts;
        parts.makeCleaners = [] { return CleanerStore::CleanerList{}; };
        parts.homeDirectory = home;
        return parts;
    }()};
    WindowState windowState{defaults};

    auto sample = [](const std::string& id, const std::string& group, duruzivoza::RiskTier risk, std::int64_t bytes) {
        duruzivoza::CleanupItem item;
        item.id = id;
        item.title = id;
        item.groupID = group;
        item.risk = risk;
        item.reclaimableBytes = bytes;
        item.logicalBytes = bytes;
        item.method = duruzivoza::RemovalMethod::byPreference();
        item.path = "/home/user/" + id;
        return scanned(std::move(item));
    };
    auto module = [](ScanModule which, ModuleState state, duruzivoza::ResourceDimension dimension) {
        CleanerStore::Module row;
        row.id = ScanModules::id(which);
        row.title = ScanModules::title(which);
        row.symbolName = std::string(ScanModules::symbolName(which));
        row.state = std::move(state);
        row.dimension = dimension;
        row.measuredAt = std::chrono::system_clock::now() - std::chrono::minutes(2);
        return row;
    };
    using duruzivoza::ResourceDimension;
    using duruzivoza::RiskTier;
    auto cache = module(ScanModule::cache, ModuleState::ready(), ResourceDimension::disk);
    cache.items = {sample("cache.browser", "cache.group.browsers", RiskTier::on, 1'250'000'000),
                   sample("cache.thumbs", "cache.group.thumbnails", RiskTier::on, 310'000'000),
                   sample("cache.thumbs.2", "cache.group.thumbnails", RiskTier::off, 42'000'000),
                   sample("cache.note", "cache.group.notes", RiskTier::info, 5'000'000)};
    cache.failures = {{"cache.failure", "~/.cache/fontconfig", "Permission denied"}};
    auto junk = module(ScanModule::userJunk, ModuleState::needsPermission("Home folder"), ResourceDimension::disk);
    auto agents = module(ScanModule::aiResidue, ModuleState::stopped(), ResourceDimension::disk);
    auto docker = module(ScanModule::docker, ModuleState::unavailable("The container engine is not running."),
                         ResourceDimension::disk);
    auto startup = module(ScanModule::startup, ModuleState::ready(), ResourceDimension::startup);
    startup.items = {sample("startup.agent", "startup.group.user", RiskTier::on, 0),
                     sample("startup.other", "startup.group.user", RiskTier::off, 0)};
    auto security = module(ScanModule::security, ModuleState::ready(), ResourceDimension::security);
    security.counts = {{"examined", 128}, {"flagged", 2}};
    store.scan().setModulesForTesting({cache, junk, agents, docker, startup, security});
    store.selection().setSelectedItemIDsForTesting({"cache.browser", "cache.thumbs"});
    store.volume().setAvailableBytesForTesting(182'400'000'000);

    bool ok = true;
    auto save = [&](QWidget* page, const QString& name) {
        page->show();
        QDeadlineTimer deadline(3000);
        while (!deadline.hasExpired()) {
            turnEventLoop();
            auto* tab = qobject_cast<CleanupTabView*>(page);
            if (!tab || !tab->detailLayout() || tab->detailLayout()->hasPanelArrived()) {
                break;
            }
        }
        QCoreApplication::processEvents();
        const auto path = output.filePath(QStringLiteral("%1-%2-%3.png").arg(name, look, language));
        const bool written = page->grab().save(path, "PNG");
        if (!written) {
            std::fprintf(stderr, "DeruzevScreens: could not write %s\n", qPrintable(path));
        }
        delete page;
        ok = written && ok;
    };
    auto* tab = new CleanupTabView(
        store, windowState, [] {}, ActivityClock(screenTimers()), screenTimers(),
        std::make_shared<CleanupReviewScreen::NoReveal>());
    tab->setLayoutDirection(DeruzevApp::interfaceDirection());
    tab->resize(960, 760);
    tab->toggle({"cache", "cache.group.browsers"});
    save(tab, QStringLiteral("cleanup-tab"));
    for (const auto& id : {std::string("cache"), std::string("startup"), std::string("security")}) {
        auto* page = new QWidget;
        auto* column = new QVBoxLayout(page);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        column->addWidget(
            new ModulePane(
                store, windowState, id, [] {}, std::make_shared<CleanupReviewScreen::NoReveal>(), screenTimers()),
            1);
        column->addWidget(new ModuleFooter(store, id, nullptr, std::make_shared<CleanupReviewScreen::NoReveal>()));
        page->setLayoutDirection(DeruzevApp::interfaceDirection());
        page->resize(900 - 240, 620);
        save(page, QStringLiteral("pane-%1").arg(QString::fromStdString(id)));
    }
    return ok;
}

} // namespace

void deruzev::screens::addCleanupScreens(ScreenRegistry& registry) {
    registry.addSheet(QStringLiteral("cleanup-run"),
                      [](const ScreenPass& pass) { return runScreensSheet(pass.frame); });
    registry.addSheet(QStringLiteral("groups"), [](const ScreenPass&) { return groupsSheet(); });
    registry.addScreens(QStringLiteral("cleanup-review"), [](const ScreenPass& pass) {
        return CleanupReviewScreen::write(pass.output, pass.look, pass.language);
    });
    registry.addScreens(QStringLiteral("cleanup"), [](const ScreenPass& pass) {
        return writeCleanupScreens(pass.output, pass.look, pass.language);
    });
}
