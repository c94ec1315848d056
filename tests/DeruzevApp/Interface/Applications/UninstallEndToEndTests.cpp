// The uninstaller from the dialog's choice to the history, over real parts
// only: a temporary home whose Downloads folder holds Foo's AppImage (no
// desktop entry names it), started by the test, the store built by the composition with the real uninstaller,
// a quitter that sees only the test's own child, the real removal runner with
// a Trash under the temporary home, and the removal log the history reads.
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
#include "Interface/History/HistoryView.h"
#include "Live/Live.h"
#include "Measurement/VolumeProbe.h"
#include "Modules/Uninstaller/UninstallerCleaner.h"
#include "Platform/ProcessEnvironment.h"
#include "Removal/RemovalLog.h"
#include "Removal/RemovalRunner.h"
#include "Services/Processes/ProcessList.h"
#include "Services/Processes/RunningPrograms.h"
#include "Store/Applications/ApplicationPickerModel.h"
#include "Store/Applications/ApplicationQuitter.h"
#include "Store/Applications/InstalledApplicationIndex.h"
#include "Store/Modules/ScanModule.h"
#include "Store/Sessions/CleanupSession.h"
#include "Store/Sessions/ScanSession.h"
#include "Store/Sessions/SelectionSession.h"
#include "Store/Settings/Preferences.h"
#include "Support/Localization.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QProcess>
#include <QPushButton>

using namespace deruzev;
using namespace deruzev::test;
using duruzivoza::L;
namespace fs = std::filesystem;

namespace {

// A path without a trailing slash (folder records carry one).
fs::path plain(std::string path) {
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

} // namespace

TEST(UninstallEndToEnd, NewUserARunningAppImageIsQuitTrashedLoggedAndShownInTheHistory) {
    duruzivoza::test::TemporaryFolder folder;
    const auto home = folder.folder("home");
    const auto root = folder.folder("root");
    const auto bundle = home / "Downloads/Foo-1.0-x86_64.AppImage";
    const auto program = bundle;
    fs::create_directories(program.parent_path());
    fs::copy_file("/bin/sleep", program);
    const auto settings = folder.write("home/.config/Foo/settings.json", "{}");
    // The removal runner's Trash and every live reader of the home stay in the temporary home.
    ScopedVariable homeVariable("HOME", home.string());
    ScopedVariable data("XDG_DATA_HOME", (home / ".local/share").string());

    // Foo runs: a child of the test, the only process the quitter may see.
    QProcess foo;
    foo.setProgram(QString::fromStdString(program.string()));
    foo.setArguments({QStringLiteral("120")});
    foo.start();
    ASSERT_TRUE(foo.waitForStarted(10000));
    ChildrenTable children;
    {
        std::lock_guard lock(children.mutex);
        children.pids.insert(static_cast<std::int32_t>(foo.processId()));
    }
    struct EndChild {
        QProcess& process;
        ~EndChild() {
            if (process.state() != QProcess::NotRunning) {
                process.kill();
                process.waitForFinished(10000);
            }
        }
    } endChild{foo};

    auto log = std::make_shared<duruzivoza::RemovalLog>(folder / "log", duruzivoza::DayFormatter::shared(),
                                                        duruzivoza::systemClock());
    CompositionParts parts;
    parts.settingsFolder = folder / "settings";
    parts.homeDirectory = home;
    parts.removalLog = log;
    parts.storeParts = quietParts({});
    parts.storeParts.homeDirectory = home;
    parts.storeParts.runningProcesses = children.reader();
    const auto ownPID = static_cast<std::int32_t>(::getpid());
    parts.storeParts.ownPID = ownPID;
    parts.storeParts.quitApplication = [&children, ownPID](const fs::path& target, bool force, std::stop_token stop) {
        ApplicationQuitter::Seams seams;
        seams.readProcesses = [read = children.reader()]() -> std::optional<std::vector<duruzivoza::RunningProcess>> {
            return read();
        };
        seams.terminate = duruzivoza::Live::terminating();
        seams.forceTerminate = duruzivoza::Live::forceTerminating();
        seams.ownPID = ownPID;
        return ApplicationQuitter(seams).quit(target, force, stop);
    };
    // Whether anything runs from a folder, asked of the test's children only;
    // a child that has ended but is not yet reaped has no executable left.
    const auto runningUnder = [&children](const fs::path& under) {
        auto table = children.reader()();
        std::erase_if(table, [](const auto& process) { return process.executableUnreadable; });
        return duruzivoza::RunningPrograms::status(under, table);
    };
    // The real uninstaller over the temporary home's applications.
    const duruzivoza::XdgLocations locations(home, root, {});
    parts.makers = {
        {ScanModule::uninstaller, [home, root, locations, runningUnder](const Preferences& preferences) {
             duruzivoza::UninstallerSeams seams;
             seams.runningStatus = runningUnder;
             seams.linuxApplications = duruzivoza::LinuxApplicationSource{locations, {}, nullptr, false, {}};
             seams.linuxApplications->applicationStatus =
                 [runningUnder](const duruzivoza::LinuxApplication& application) {
                     return runningUnder(application.location);
                 };
             return std::shared_ptr<const duruzivoza::Cleaner>(std::make_shared<duruzivoza::UninstallerCleaner>(
                 preferences.uninstallTargets(), home, root, std::map<std::string, std::vector<std::string>>{},
                 duruzivoza::ProcessEnvironment::current(), seams));
         }}};
    // The composition's steps, with the live runner's parts but for the same
    // narrowed process check.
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
    paneParts.ownPID = ownPID;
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

    // Foo chosen in the dialog: its detail reads "quit first" once the
    // uninstaller has read it running.
    const auto chosen = pane.resolve(bundle);
    ASSERT_EQ(chosen.target, std::optional<fs::path>(bundle)) << chosen.refusalText();
    pane.choice().chooseBundle(*chosen.target);
    ASSERT_TRUE(settleAll());
    EXPECT_EQ(objects.preferences->uninstallTargets(), std::vector<fs::path>{bundle});
    auto* detail = qobject_cast<ApplicationDetail*>(pane.detailView());
    ASSERT_NE(detail, nullptr);
    // No window of it can be asked to close here: ending it is what is offered.
    ASSERT_TRUE(runUntil([&] {
        const auto text = detail->bar()->button()->text();
        return text == QString::fromStdString(L("uninstall.action.quit_first")) ||
               text == QString::fromStdString(L("uninstall.action.end_first"));
    }));
    ASSERT_TRUE(detail->bar()->button()->isEnabled());

    // Pressing ends Foo's process, reads the module again and opens the review with the bundle's row.
    detail->bar()->button()->click();
    ASSERT_TRUE(runUntil([&] { return foo.state() == QProcess::NotRunning; }, std::chrono::seconds(30)));
    ASSERT_TRUE(
        runUntil([&] { return std::holds_alternative<CleanupPhase::Review>(store.cleanup().cleanupPhase().value); },
                 std::chrono::seconds(30)));
    const auto& planned = store.cleanup().plannedItems();
    const auto bundleRow = std::find_if(planned.begin(), planned.end(), [](const auto& row) {
        return duruzivoza::UninstallerCleaner::isBundleRow(row);
    });
    ASSERT_NE(bundleRow, planned.end());
    EXPECT_EQ(bundleRow->path, std::optional<fs::path>(bundle));
    EXPECT_TRUE(store.selection().selectedItemIDs().contains(bundleRow->id));

    // Confirmed: the bundle lands in the test Trash and in the log.
    bool done = false;
    store.cleanup().confirmCleanup("", [&] { done = true; });
    ASSERT_TRUE(runUntil([&] { return done; }, std::chrono::seconds(30)));
    const auto* finished = std::get_if<CleanupPhase::Finished>(&store.cleanup().cleanupPhase().value);
    ASSERT_NE(finished, nullptr);
    EXPECT_GE(finished->result.removedCount(), 1);
    EXPECT_EQ(finished->result.failedCount(), 0);
    EXPECT_FALSE(fs::exists(bundle));
    EXPECT_TRUE(fs::exists(home / ".local/share/Trash/files/Foo-1.0-x86_64.AppImage"));
    // Its settings are found by the AppImage's file name only, which is no
    // identity: offered, never chosen for the user, so they stay.
    EXPECT_TRUE(fs::exists(settings));
    const auto days = log->history(duruzivoza::RemovalLog::allDays);
    ASSERT_EQ(days.size(), 1u);
    const auto logged = std::find_if(days[0].records.begin(), days[0].records.end(),
                                     [&](const auto& record) { return plain(record.path) == bundle; });
    ASSERT_NE(logged, days[0].records.end());
    EXPECT_EQ(logged->method, duruzivoza::RemovalRecord::trashMethod);

    // Still the chosen target, it shows only as the chosen row that says it is gone.
    store.cleanup().closeCleanup();
    ASSERT_TRUE(settleAll());
    const int fooRow = picker.rowOf(UninstallerRow::application(bundle.string()));
    ASSERT_GE(fooRow, 0);
    EXPECT_EQ(picker.row(fooRow).kind, ApplicationPickerModel::Row::Kind::chosen);
    EXPECT_EQ(picker.row(fooRow).title, "Foo");
    EXPECT_EQ(picker.row(fooRow).caption, std::optional<std::string>(L("uninstall.gone")));

    // The history lists the removal with a way to the copy in the Trash.
    HistoryView history(store,
                        {log, [] { return std::chrono::system_clock::now(); }, home, reveal, {}, Timers::live()});
    history.resize(800, 600);
    history.show();
    settle();
    // The log is read on a worker; the days land a moment later.
    ASSERT_TRUE(runUntil([&] { return !history.isReading() && !history.showsEmptyState(); }));
    const auto& shownDays = history.dayList()->days();
    ASSERT_EQ(shownDays.size(), 1u);
    const auto row =
        static_cast<std::size_t>(std::find_if(shownDays[0].records.begin(), shownDays[0].records.end(),
                                              [&](const auto& record) { return plain(record.path) == bundle; }) -
                                 shownDays[0].records.begin());
    ASSERT_LT(row, shownDays[0].records.size());
    EXPECT_TRUE(history.dayList()->isExpanded(0));
    EXPECT_TRUE(history.dayList()->showsReveal(0, row));
    history.dayList()->pressReveal(0, row);
    ASSERT_EQ(reveal->shown.size(), 1u);
    ASSERT_TRUE(logged->trashedURL);
    EXPECT_EQ(plain(reveal->shown[0].string()), plain(logged->trashedURL->string()));
    EXPECT_EQ(plain(logged->trashedURL->string()), home / ".local/share/Trash/files/Foo-1.0-x86_64.AppImage");
    EXPECT_GE(store.cleanup().removalTotals().itemCount, 1);
}
