// The applications tab: the picker, the uninstaller's details and the tab itself.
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

// The application picker ordered by size over an index of its own (eight
// bundles, one chosen from elsewhere, two in the batch, one selected), and
// the drop target's refusal banner over an empty pane.
namespace pickerScreens {

bool writePickerScreens(const QDir& output, const QString& look, const QString& language) {
    QTemporaryDir folder;
    if (!folder.isValid()) {
        return false;
    }
    const std::filesystem::path root = folder.path().toStdString();
    const std::filesystem::path applications = root / "Applications";
    const std::vector<std::pair<std::string, std::int64_t>> listed{
        {"Design Studio", 1'480'000'000}, {"Editor", 312'000'000},
        {"Mail Client", 96'000'000},      {"Notes", 12'400'000},
        {"Photo Lab", 2'200'000'000},     {"Sync Agent", 48'000'000},
        {"Terminal 2", 31'000'000},       {"Terminal 10", 31'000'000},
    };
    InstalledApplicationIndex::Parts parts;
    parts.scan = [applications, listed](const std::vector<std::filesystem::path>&) {
        std::vector<duruzivoza::ApplicationBundle> bundles;
        for (const auto& [name, bytes] : listed) {
            duruzivoza::ApplicationBundle bundle;
            bundle.url = applications / (name + ".AppImage");
            bundle.name = name;
            if (name != "Notes") {
                std::string id;
                for (char c : name) {
                    if (c != ' ') {
                        id += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                    }
                }
                bundle.bundleID = "com.example." + id;
            }
            bundles.push_back(std::move(bundle));
        }
        return bundles;
    };
    parts.measure = [listed](const std::filesystem::path& bundle, std::stop_token) {
        for (const auto& [name, bytes] : listed) {
            if (bundle.stem().string() == name) {
                return bytes;
            }
        }
        return std::int64_t{0};
    };
    parts.installedDate =
        [](const std::filesystem::path&) -> std::optional<InstalledApplicationIndex::Clock::time_point> {
        return std::nullopt;
    };
    InstalledApplicationIndex index({applications}, std::move(parts));
    std::filesystem::create_directories(root / "Downloads/Archive Tool.AppImage");
    UserDefaults defaults(root / "settings");
    defaults.set(QStringLiteral("uninstall.order"), QStringLiteral("size"));
    CleanerStore::Parts storeParts;
    storeParts.makeCleaners = [] { return CleanerStore::CleanerList{}; };
    storeParts.homeDirectory = root;
    storeParts.removalLog = nullptr;
    CleanerStore store(std::move(storeParts));

    bool ok = true;
    {
        auto* picker = new ApplicationPicker(store, index, &defaults);
        picker->setFixedHeight(640);
        auto& model = picker->model();
        model.setLeftoverCaption(duruzivoza::L("ui.item_count", std::int64_t{14}));
        model.setChosenURL(root / "Downloads/Archive Tool.AppImage");
        model.setBatch({applications / "Photo Lab.AppImage", applications / "Editor.AppImage"});
        model.setSelection(UninstallerRow::application((applications / "Design Studio.AppImage").string()));
        picker->show();
        waitFor([&] { return index.hasRead() && index.sizes().size() >= listed.size(); });
        ok = write(picker, output.filePath(QStringLiteral("picker-size-%1-%2.png").arg(look, language))) && ok;
    }
    {
        // As the uninstaller pane lays it out: the picker on the leading
        // side, the detail beside it; the refusal over both.
        auto* pane = new QWidget;
        pane->setFixedSize(760, 420);
        auto* row = new QHBoxLayout(pane);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        auto* picker = new ApplicationPicker(store, index, &defaults);
        row->addWidget(picker);
        row->addStretch(1);
        // Owned by the pane.
        auto* target = new UninstallDropTarget(
            *pane, [](const std::filesystem::path&) {}, screenTimers());
        pane->show();
        waitFor([&] { return index.hasRead() && index.sizes().size() >= listed.size(); });
        target->drop({QUrl::fromLocalFile(QString::fromStdString((root / "Notes.txt").string()))});
        ok = write(pane, output.filePath(QStringLiteral("picker-drop-refused-%1-%2.png").arg(look, language))) && ok;
    }
    return ok;
}

} // namespace pickerScreens

// The uninstaller's details over a fixed uninstaller module and a quitter
// that answers at once: one application running, its failed quit, one with
// nothing removable, the leftovers, and a batch of seven with one failure.

namespace uninstallDetailScreens {

using duruzivoza::CleanupItem;
using duruzivoza::RiskTier;

// The uninstaller of the screens: the same rows every time it is read.
class FixedUninstaller final : public duruzivoza::Cleaner {
public:
    explicit FixedUninstaller(std::vector<CleanupItem> items) : items_(std::move(items)) {}
    std::string id() const override { return "uninstaller"; }
    std::string title() const override { return duruzivoza::L("uninstall.module.title"); }
    duruzivoza::ResourceDimension dimension() const override { return duruzivoza::ResourceDimension::disk; }
    duruzivoza::Availability probe(std::stop_token) const override { return duruzivoza::Availability::available(); }
    duruzivoza::ScanResult scan(std::stop_token, const duruzivoza::ScanProgressHandler&) const override {
        return duruzivoza::ScanResult(items_, {});
    }

private:
    std::vector<CleanupItem> items_;
};

class NoReveal final : public FileReveal {
public:
    void reveal(const std::filesystem::path&) override {}
};

CleanupItem row(std::string id, std::string title, std::string_view group, const std::string& owner, std::int64_t bytes,
                RiskTier risk = RiskTier::on) {
    CleanupItem made;
    made.id = std::move(id);
    made.title = std::move(title);
    made.groupID = std::string(group);
    made.path = "/home/user/.local/share/" + made.id;
    made.risk = risk;
    made.reclaimableBytes = bytes;
    made.logicalBytes = bytes;
    made.method = duruzivoza::RemovalMethod::byPreference();
    if (!owner.empty()) {
        made.owner = owner;
    }
    return scanned(std::move(made));
}

std::vector<CleanupItem> application(const std::string& name, bool running, std::int64_t bytes) {
    const std::string bundle = "/home/user/Applications/" + name + ".AppImage";
    auto own = row(name + ".bundle", name, duruzivoza::UninstallGroup::application, bundle, bytes);
    own.path = bundle;
    own.scanIdentities.clear();
    own = scanned(std::move(own));
    own.preconditions.push_back(
        {name + " is not running", !running, duruzivoza::PreconditionCheck::nothingRunningUnder(bundle)});
    auto data = row(name + ".data", "~/.local/share/" + name, duruzivoza::UninstallGroup::system, bundle, bytes / 3);
    auto note = row(name + ".note", "Keyring passwords of " + name + " stay", duruzivoza::UninstallGroup::shared,
                    bundle, 0, RiskTier::info);
    note.method = duruzivoza::RemovalMethod::notRemovable("note");
    note.warning = "Remove them in the keyring manager if you no longer need them.";
    return {own, data, note};
}

bool writeUninstallDetailScreens(const QDir& output, const QString& look, const QString& language) {
    QTemporaryDir folder;
    if (!folder.isValid()) {
        return false;
    }
    UserDefaults defaults(std::filesystem::path(folder.path().toStdString()) / "settings");
    WindowState windowState(defaults);
    std::vector<CleanupItem> items;
    const char* names[] = {"Design Studio", "Notes", "Mail Client", "Chat", "Editor", "Player", "Browser"};
    for (int index = 0; index < 7; ++index) {
        const auto more = application(names[index], index == 0 || index == 3, 480'000'000LL / (index + 1));
        items.insert(items.end(), more.begin(), more.end());
    }
    for (const char* left : {"org.example.OldTool", "com.example.Removed"}) {
        items.push_back(
            row(left, std::string("~/.config/") + left, duruzivoza::UninstallGroup::leftovers, {}, 42'000'000));
    }
    CleanerStore::Parts parts;
    const auto cleaner = std::make_shared<FixedUninstaller>(items);
    parts.makeCleaners = [cleaner] { return CleanerStore::CleanerList{cleaner}; };
    parts.homeDirectory = "/home/user";
    parts.quitApplication = [](const std::filesystem::path& bundle, bool, std::stop_token) {
        return ApplicationQuitter::Outcome::stillRunning(ApplicationQuitter::displayName(bundle));
    };
    CleanerStore store(std::move(parts));
    bool scanned = false;
    store.scan().refresh([&] { scanned = true; });
    if (!waitFor([&] { return scanned; })) {
        return false;
    }
    const auto module = [&store]() -> std::optional<CleanerStore::Module> {
        for (const auto& found : store.scan().modules()) {
            if (found.id == "uninstaller") {
                return found;
            }
        }
        return std::nullopt;
    };
    // The module as it stands while the store's uninstall target is `bundle` alone.
    const auto only = [&module](std::string bundle) {
        return [&module, bundle]() -> std::optional<CleanerStore::Module> {
            auto found = module();
            if (found) {
                std::erase_if(found->items,
                              [&](const CleanupItem& item) { return item.owner && item.owner->string() != bundle; });
            }
            return found;
        };
    };
    const auto reveal = std::make_shared<NoReveal>();
    const auto file = [&](const char* name) {
        return output.filePath(QStringLiteral("uninstall-%1-%2-%3.png").arg(QLatin1String(name), look, language));
    };
    bool ok = true;
    {
        const std::string bundle = "/home/user/Applications/Design Studio.AppImage";
        auto* running = new ApplicationDetail(store, windowState, bundle, only(bundle), {}, reveal, screenTimers());
        running->setMinimumSize(640, 620);
        ok = write(running, file("detail-running")) && ok;
    }
    {
        const std::string bundle = "/home/user/Applications/Chat.AppImage";
        auto* failed = new ApplicationDetail(store, windowState, bundle, only(bundle), {}, reveal, screenTimers());
        failed->setMinimumSize(640, 620);
        failed->quitButton()->click();
        waitFor([&] { return failed->quitState().kind == ApplicationDetail::QuitState::Kind::failed; });
        ok = write(failed, file("detail-failed")) && ok;
    }
    {
        // An application the uninstaller found nothing of: only the leftovers remain.
        const auto leftoversOnly = [&module]() -> std::optional<CleanerStore::Module> {
            auto found = module();
            if (found) {
                std::erase_if(found->items, [](const CleanupItem& item) {
                    return item.groupID != std::string(duruzivoza::UninstallGroup::leftovers);
                });
            }
            return found;
        };
        auto* gone = new ApplicationDetail(
            store, windowState, "/home/user/Applications/Old Tool.AppImage", leftoversOnly, [] {}, reveal,
            screenTimers());
        gone->setMinimumSize(640, 420);
        ok = write(gone, file("detail-nothing")) && ok;
    }
    {
        auto* leftovers = new LeftoversDetail(
            store, {}, [] {}, screenTimers());
        leftovers->setMinimumSize(640, 520);
        ok = write(leftovers, file("leftovers")) && ok;
    }
    {
        std::vector<std::filesystem::path> urls;
        for (const char* name : names) {
            urls.push_back(std::string("/home/user/Applications/") + name + ".AppImage");
        }
        auto* batch = new UninstallBatchDetail(
            store, urls, module, [] {}, screenTimers());
        batch->setMinimumSize(680, 900);
        batch->sections()[1]->toggle();
        batch->quitAll(false);
        waitFor([&] { return !batch->isQuitting(); });
        // The opened card's rows pass their height up one parent per turn of
        // the loop: let them arrive before the picture is taken.
        batch->show();
        for (int turn = 0; turn < 8; ++turn) {
            QCoreApplication::processEvents();
        }
        ok = write(batch, file("batch")) && ok;
    }
    return ok;
}

} // namespace uninstallDetailScreens

// The Applications tab over a store of its own with no modules and this
// system's applications (desktop entries): the uninstaller switched off, then
// on with nothing chosen yet.

namespace applicationsTabScreens {

bool writeApplicationsTabScreens(const QDir& output, const QString& look, const QString& language) {
    QTemporaryDir folder;
    if (!folder.isValid()) {
        return false;
    }
    const std::filesystem::path root = folder.path().toStdString();
    // This system's applications: desktop entries of a generated home and
    // system root, one user-local folder among them.
    const std::filesystem::path home = root / "home";
    const duruzivoza::XdgLocations locations(home, root / "system", {});
    const auto entries = home / ".local/share/applications";
    std::filesystem::create_directories(entries);
    std::filesystem::create_directories(home / ".local/opt/Editor/bin");
    for (const auto& [file, name, exec] : std::vector<std::tuple<std::string, std::string, std::string>>{
             {"org.example.Editor.desktop", "Editor", (home / ".local/opt/Editor/bin/editor").string()},
             {"org.example.MailClient.desktop", "Mail Client", "mail-client"},
             {"org.example.Notes.desktop", "Notes", "notes"}}) {
        std::ofstream(entries / file) << "[Desktop Entry]\nType=Application\nName=" << name << "\nExec=" << exec
                                      << "\n";
    }
    UserDefaults defaults(root / "settings");
    Preferences preferences(defaults);
    WindowState windowState(defaults);
    InstalledApplicationIndex index(InstalledApplicationIndex::linuxDirectories(locations),
                                    InstalledApplicationIndex::Parts::linuxApplications(locations, {}));
    CleanerStore::Parts storeParts;
    storeParts.makeCleaners = [] { return CleanerStore::CleanerList{}; };
    storeParts.homeDirectory = root;
    storeParts.removalLog = nullptr;
    storeParts.runningProcesses = [] { return std::vector<duruzivoza::RunningProcess>{}; };
    CleanerStore store(std::move(storeParts));

    const auto tab = [&] {
        ApplicationsTabView::Parts parts{.pane = {.timers = screenTimers()}};
        parts.pane.store = &store;
        parts.pane.windowState = &windowState;
        parts.pane.preferences = &preferences;
        parts.pane.index = &index;
        parts.pane.defaults = &defaults;
        parts.pane.homeDirectory = root;
        parts.openSettings = [] {};
        auto* view = new ApplicationsTabView(std::move(parts), ActivityClock(screenTimers()));
        view->setFixedSize(1000, 640);
        return view;
    };
    bool ok = true;
    preferences.setEnabled(false, ScanModule::uninstaller);
    ok = write(tab(), output.filePath(QStringLiteral("applications-off-%1-%2.png").arg(look, language))) && ok;
    preferences.setEnabled(true, ScanModule::uninstaller);
    auto* shown = tab();
    shown->show();
    waitFor([&] { return index.hasRead(); });
    ok = write(shown, output.filePath(QStringLiteral("applications-pick-%1-%2.png").arg(look, language))) && ok;
    return ok;
}

} // namespace applicationsTabScreens

} // namespace

void deruzev::screens::addApplicationsScreens(ScreenRegistry& registry) {
    registry.addScreens(QStringLiteral("picker"), [](const ScreenPass& pass) {
        return pickerScreens::writePickerScreens(pass.output, pass.look, pass.language);
    });
    registry.addScreens(QStringLiteral("uninstall-details"), [](const ScreenPass& pass) {
        return uninstallDetailScreens::writeUninstallDetailScreens(pass.output, pass.look, pass.language);
    });
    registry.addScreens(QStringLiteral("applications-tab"), [](const ScreenPass& pass) {
        return applicationsTabScreens::writeApplicationsTabScreens(pass.output, pass.look, pass.language);
    });
}
