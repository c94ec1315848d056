// The uninstaller over this system's applications, from the picker to the log:
// a temporary home holding a user-local application (its folder under
// ~/.local/opt, its desktop entry and its settings), the index and the
// uninstaller reading the temporary home's desktop entries, and the real
// removal runner with a Trash under the temporary home.
#include "AppComposition.h"
#include "DeruzevApp/Interface/FakeTimers.h"
#include "DeruzevApp/Interface/RealChildren.h"
#include "DeruzevApp/Interface/UninstallFixture.h"
#include "DeruzevApp/Support/EventLoop.h"
#include "DeruzevApp/Support/ScopedVariable.h"
#include "DeruzevApp/Support/StoreFixture.h"
#include "Interface/Applications/ApplicationDetail.h"
#include "Interface/Applications/ApplicationPicker.h"
#include "Interface/Applications/UninstallerPane.h"
#include "Interface/Design/Components.h"
#include "Interface/Frame/CleanupBar.h"
#include "Live/Live.h"
#include "Measurement/VolumeProbe.h"
#include "Modules/Uninstaller/UninstallerCleaner.h"
#include "Removal/RemovalLog.h"
#include "Removal/RemovalRunner.h"
#include "Services/Processes/RunningPrograms.h"
#include "Store/Applications/ApplicationPickerModel.h"
#include "Store/Applications/InstalledApplicationIndex.h"
#include "Store/Modules/ScanModule.h"
#include "Store/Sessions/CleanupSession.h"
#include "Store/Sessions/ScanSession.h"
#include "Store/Settings/Preferences.h"
#include "Support/Localization.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QPushButton>

using namespace deruzev;
using namespace deruzev::test;
using duruzivoza::L;
namespace fs = std::filesystem;

TEST(UninstallEndToEnd, ALinuxApplicationOfTheUsersOwnFolderGoesToTheTrashWithItsResidueAndPieces) {
    duruzivoza::test::TemporaryFolder folder;
    const auto home = folder.folder("home");
    const auto root = folder.folder("root");
    const auto application = home / ".local/opt/Zed";
    const auto program = folder.write("home/.local/opt/Zed/bin/zed", "#!/bin/sh\n");
    ::chmod(program.c_str(), 0755);
    const auto entry = folder.write("home/.local/share/applications/dev.zed.Zed.desktop",
                                    "[Desktop Entry]\nType=Application\nName=Zed\nExec=" + program.string() + "\n");
    const auto settings = folder.write("home/.config/dev.zed.Zed/settings.json", "{}");
    // What starts it: a program link on PATH, a service of the session and its switch.
    fs::create_directories(home / ".local/bin");
    fs::create_symlink(program, home / ".local/bin/zed");
    const auto unit = folder.write("home/.config/systemd/user/zed-sync.service",
                                   "[Service]\nExecStart=" + program.string() + " --sync\n");
    fs::create_directories(home / ".config/systemd/user/default.target.wants");
    fs::create_symlink("../zed-sync.service", home / ".config/systemd/user/default.target.wants/zed-sync.service");
    ScopedVariable homeVariable("HOME", home.string());
    ScopedVariable data("XDG_DATA_HOME", (home / ".local/share").string());
    const duruzivoza::XdgLocations locations(home, root, {});

    auto log = std::make_shared<duruzivoza::RemovalLog>(folder / "log", duruzivoza::DayFormatter::shared(),
                                                        duruzivoza::systemClock());
    CompositionParts parts;
    parts.settingsFolder = folder / "settings";
    parts.homeDirectory = home;
    parts.removalLog = log;
    parts.storeParts = quietParts({});
    parts.storeParts.homeDirectory = home;
    ChildrenTable children;
    parts.storeParts.runningProcesses = children.reader();
    parts.storeParts.ownPID = static_cast<std::int32_t>(::getpid());
    const auto runningUnder = [&children](const fs::path& under) {
        return duruzivoza::RunningPrograms::status(under, children.reader()());
    };
    parts.makers = {
        {ScanModule::uninstaller, [home, root, locations, runningUnder](const Preferences& preferences) {
             duruzivoza::UninstallerSeams seams;
             seams.runningStatus = runningUnder;
             seams.linuxApplications = duruzivoza::LinuxApplicationSource{locations, {}, nullptr, false, {}};
             seams.processes = duruzivoza::Live::processList();
             return std::shared_ptr<const duruzivoza::Cleaner>(std::make_shared<duruzivoza::UninstallerCleaner>(
                 preferences.uninstallTargets(), home, root, std::map<std::string, std::vector<std::string>>{},
                 std::map<std::string, std::string>{}, seams));
         }}};
    AppObjects objects;
    objects.defaults = std::make_unique<UserDefaults>(parts.settingsFolder);
    objects.preferences = CompositionSteps::preferences(*objects.defaults);
    auto runnerParts = duruzivoza::Live::removalRunnerParts();
    runnerParts.programsUnder = runningUnder;
    objects.runner = std::make_shared<duruzivoza::RemovalRunner>(
        log, [] { return std::chrono::system_clock::now(); },
        duruzivoza::VolumeProbe::over(duruzivoza::VolumeSource::live()), duruzivoza::Live::removalCalls(),
        duruzivoza::Live::trashRoute(), runnerParts);
    objects.store = CompositionSteps::store(parts, *objects.preferences, *objects.defaults, objects.runner,
                                            CompositionSteps::startupSwitch(parts), CompositionSteps::accessProbe());
    auto& store = *objects.store;
    WindowState windowState(*objects.defaults);
    InstalledApplicationIndex index(InstalledApplicationIndex::linuxDirectories(locations),
                                    InstalledApplicationIndex::Parts::linuxApplications(
                                        locations, InstalledApplicationIndex::OwnApplication::live()));
    FakeTimers timers;
    auto reveal = std::make_shared<RecordingReveal>();

    UninstallerPane::Parts paneParts{.timers = timers};
    paneParts.store = &store;
    paneParts.windowState = &windowState;
    paneParts.preferences = objects.preferences.get();
    paneParts.index = &index;
    paneParts.defaults = objects.defaults.get();
    paneParts.runningProcesses = children.reader();
    paneParts.ownPID = static_cast<std::int32_t>(::getpid());
    paneParts.reveal = reveal;
    paneParts.homeDirectory = home;
    UninstallerPane pane(paneParts);
    pane.resize(1000, 700);
    pane.show();
    const auto settleAll = [&] {
        for (int round = 0; round < 4; ++round) {
            settle();
            if (!runUntil([&] {
                    return !pane.choice().hasPendingReaction() && !pane.poll().isReading() && !index.isReading() &&
                           store.scan().remeasuringModuleIDs().empty() && store.scan().measuringModuleIDs().empty() &&
                           !store.scan().isScanning();
                })) {
                return false;
            }
        }
        return true;
    };
    ASSERT_TRUE(settleAll());
    auto& picker = pane.picker()->model();
    ASSERT_EQ(index.applications().size(), 1u);
    EXPECT_EQ(index.applications()[0].name, "Zed");
    ASSERT_GE(picker.rowOf(UninstallerRow::application(entry.string())), 0);

    // Zed picked: its detail offers to uninstall once the uninstaller has read it.
    picker.setSelection(UninstallerRow::application(entry.string()));
    ASSERT_TRUE(settleAll());
    EXPECT_EQ(objects.preferences->uninstallTargets(), std::vector<fs::path>{entry});
    auto* detail = qobject_cast<ApplicationDetail*>(pane.detailView());
    ASSERT_NE(detail, nullptr);
    ASSERT_TRUE(runUntil([&] {
        return detail->bar()->button()->text() == QString::fromStdString(L("uninstall.action")) &&
               detail->bar()->button()->isEnabled();
    }));
    detail->bar()->button()->click();
    ASSERT_TRUE(
        runUntil([&] { return std::holds_alternative<CleanupPhase::Review>(store.cleanup().cleanupPhase().value); },
                 std::chrono::seconds(30)));
    const auto& planned = store.cleanup().plannedItems();
    const auto bundleRow = std::find_if(planned.begin(), planned.end(), [](const auto& row) {
        return duruzivoza::UninstallerCleaner::isBundleRow(row);
    });
    ASSERT_NE(bundleRow, planned.end());
    EXPECT_EQ(bundleRow->path, std::optional<fs::path>(application));

    bool done = false;
    store.cleanup().confirmCleanup("", [&] { done = true; });
    ASSERT_TRUE(runUntil([&] { return done; }, std::chrono::seconds(30)));
    const auto* finished = std::get_if<CleanupPhase::Finished>(&store.cleanup().cleanupPhase().value);
    ASSERT_NE(finished, nullptr);
    EXPECT_EQ(finished->result.failedCount(), 0);
    // The folder, its entry and its settings are in the test Trash, nothing else moved.
    EXPECT_FALSE(fs::exists(application));
    EXPECT_FALSE(fs::exists(entry));
    EXPECT_FALSE(fs::exists(settings.parent_path()));
    const auto trash = home / ".local/share/Trash/files";
    EXPECT_TRUE(fs::exists(trash / "Zed/bin/zed"));
    EXPECT_TRUE(fs::exists(trash / "dev.zed.Zed.desktop"));
    EXPECT_TRUE(fs::exists(trash / "dev.zed.Zed/settings.json"));
    EXPECT_TRUE(fs::exists(home / ".local/opt"));
    // The link, the service and its switch went too, each as itself.
    EXPECT_FALSE(fs::exists(fs::symlink_status(home / ".local/bin/zed")));
    EXPECT_FALSE(fs::exists(unit));
    EXPECT_FALSE(fs::exists(fs::symlink_status(home / ".config/systemd/user/default.target.wants/zed-sync.service")));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(trash / "zed")));
    // The lifetime count counts the application once.
    EXPECT_EQ(log->totals(duruzivoza::Calendar::current()).applicationCount, 1);
    // One day in the log, holding the folder's record.
    const auto days = log->history(duruzivoza::RemovalLog::allDays);
    ASSERT_EQ(days.size(), 1u);
    EXPECT_TRUE(std::any_of(days[0].records.begin(), days[0].records.end(), [&](const auto& record) {
        auto path = record.path;
        while (path.size() > 1 && path.back() == '/') {
            path.pop_back();
        }
        return fs::path(path) == application;
    }));
}
