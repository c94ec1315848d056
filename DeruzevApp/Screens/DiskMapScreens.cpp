// The disk map's page.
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

// The disk map's page over trees of its own (no walk, nothing of the machine
// read): a folder of nine children with a rest tile, one selected, one moved
// to the Trash, the omissions open and a refused move in the note; then a
// protected root waiting for permission.
namespace diskMapScreens {

class KeptTrees final : public DiskMapModel::Survey {
public:
    std::map<std::string, duruzivoza::DiskMapTree> trees;
    std::optional<std::filesystem::path> walkingRoot() const override { return std::nullopt; }
    std::optional<duruzivoza::DiskMapTree> map(const std::filesystem::path& root) const override {
        auto found = trees.find(duruzivoza::PathIdentity::canonical(root));
        return found == trees.end() ? std::nullopt : std::optional(found->second);
    }
    bool start(duruzivoza::DiskMapWalk) override { return false; }
    void stop() override {}
    void stopAndWait() override {}
};

using duruzivoza::DiskMapNode;
using Kind = duruzivoza::DiskMapNode::Kind;

DiskMapNode node(const std::filesystem::path& url, std::int64_t bytes, Kind kind,
                 std::vector<DiskMapNode> children = {}) {
    return DiskMapNode(url, url.filename().string(), bytes, kind, std::move(children), {}, true);
}

bool writeDiskMapScreens(const QDir& output, const QString& look, const QString& language) {
    QTemporaryDir folder;
    if (!folder.isValid()) {
        return false;
    }
    const std::filesystem::path base(folder.path().toStdString());
    const auto home = base / "home";
    const auto projects = home / "Projects";
    std::filesystem::create_directories(home / "Documents" / "Letters");
    FrameModel frame;
    frame.store.volume().setAvailableBytesForTesting(182'400'000'000);
    auto survey = std::make_shared<KeptTrees>();

    std::vector<DiskMapNode> children;
    const std::pair<const char*, std::int64_t> sizes[] = {
        {"node_modules", 9'400'000'000}, {"videos", 6'100'000'000}, {"Design.AppImage", 3'300'000'000},
        {"datasets", 2'200'000'000},     {"build", 1'500'000'000},  {"archive.zip", 900'000'000},
        {"notes", 420'000'000},          {"site", 310'000'000}};
    for (const auto& [name, bytes] : sizes) {
        const auto url = projects / name;
        const std::string text(name);
        if (text.ends_with(".zip") || text.ends_with(".AppImage")) {
            children.push_back(node(url, bytes, Kind::file()));
        } else {
            children.push_back(node(url, bytes, Kind::directory(), {node(url / "part", bytes, Kind::file())}));
        }
    }
    children.emplace_back(std::nullopt, projects.string(), 260'000'000, Kind::rest(37), std::vector<DiskMapNode>{},
                          std::vector<duruzivoza::DiskMapOmission>{}, true);
    std::int64_t total = 0;
    for (const auto& child : children) {
        total += child.allocatedBytes();
    }
    duruzivoza::DiskMapTree tree;
    tree.root = DiskMapNode(projects, "Projects", total, Kind::directory(), children, {}, true);
    tree.rootURL = projects;
    tree.isComplete = true;
    tree.filesCounted = 248'311;
    tree.countedOnceFiles = 1'204;
    tree.unreadableCount = 9;
    for (int i = 0; i < 7; ++i) {
        tree.omissions.push_back({projects / "site" / ("private-" + std::to_string(i)),
                                  i == 0 ? duruzivoza::DiskMapOmission::Reason::privacyChoice()
                                         : duruzivoza::DiskMapOmission::Reason::denied(13)});
    }
    tree.measuredAt = std::chrono::system_clock::now();
    survey->trees[duruzivoza::PathIdentity::canonical(projects)] = tree;

    bool refuse = false;
    DiskMapModel::Parts parts;
    parts.survey = survey;
    parts.home = home;
    parts.walkParts = duruzivoza::Live::diskMapWalkParts();
    parts.roots = std::vector<duruzivoza::DiskMapRoot>{{projects, "Projects", duruzivoza::DiskMapRoot::Kind::chosen}};
    parts.volumes = [] { return std::vector<duruzivoza::ListedVolume>{}; };
    parts.mover = [&refuse](const DiskMapNode&) {
        DiskMapTrashMove::Outcome outcome;
        outcome.kind = refuse ? DiskMapTrashMove::Outcome::Kind::refused : DiskMapTrashMove::Outcome::Kind::trashed;
        outcome.reason = duruzivoza::L("error.removal.unsupported");
        return outcome;
    };
    DiskMapModel model(std::move(parts));
    model.read();

    const auto pageOf = [&](DiskMapModel& shown) {
        DiskMapModuleView::Parts page{.timers = screenTimers()};
        page.model = &shown;
        page.store = &frame.store;
        page.reveal = [](const std::filesystem::path&) {};
        page.layoutRunner = TreemapTiles::inlineRunner();
        auto* view = new DiskMapModuleView(frame.store.scan().modules().back(), std::move(page));
        view->setFixedSize(900 - 240, 760);
        return view;
    };
    bool ok = true;
    {
        auto* view = pageOf(model);
        auto* page = sheet(900 - 240 + 48, {view});
        page->show();
        // One moved to the Trash, a refused one, and one selected.
        model.trash(children[4]);
        waitFor([&] { return !model.isTrashing(); });
        refuse = true;
        model.trash(children[5]);
        waitFor([&] { return !model.isTrashing(); });
        model.select(children[2]);
        view->footnotes()->omissionsButton()->click();
        ok = write(page, output.filePath(QStringLiteral("diskmap-page-%1-%2.png").arg(look, language))) && ok;
    }
    {
        DiskMapModel::Parts gatedParts;
        gatedParts.survey = survey;
        gatedParts.home = home;
        gatedParts.walkParts = duruzivoza::Live::diskMapWalkParts();
        gatedParts.roots = std::vector<duruzivoza::DiskMapRoot>{
            {home / "Documents" / "Letters", "Letters", duruzivoza::DiskMapRoot::Kind::chosen}};
        gatedParts.volumes = [] { return std::vector<duruzivoza::ListedVolume>{}; };
        DiskMapModel gated(std::move(gatedParts));
        auto* page = sheet(900 - 240 + 48, {pageOf(gated)});
        ok = write(page, output.filePath(QStringLiteral("diskmap-gated-%1-%2.png").arg(look, language))) && ok;
    }
    return ok;
}

} // namespace diskMapScreens

} // namespace

void deruzev::screens::addDiskMapScreens(ScreenRegistry& registry) {
    registry.addScreens(QStringLiteral("disk-map"), [](const ScreenPass& pass) {
        return diskMapScreens::writeDiskMapScreens(pass.output, pass.look, pass.language);
    });
}
