// A Debian package's application started the way Debian starts Chromium: its
// desktop entry runs a launcher script, and the script starts the package's
// own program as its child. Real children of the test run the generated
// root's files; the uninstaller, the memory tab, the quitter and the check
// right before the removal all see the program as the application's, and
// never the shell that started it.
#include "AppComposition.h"
#include "DeruzevApp/Interface/UninstallFixture.h"
#include "DeruzevApp/Support/EventLoop.h"
#include "DeruzevApp/Support/StoreFixture.h"
#include "Interface/Applications/ApplicationDetail.h"
#include "Interface/Applications/QuitBanner.h"
#include "Interface/Design/Components.h"
#include "Interface/Frame/CleanupBar.h"
#include "Live/Live.h"
#include "Measurement/VolumeProbe.h"
#include "Modules/Memory/MemoryHolders.h"
#include "Modules/Uninstaller/LinuxApplicationFixture.h"
#include "Modules/Uninstaller/LinuxApplicationRemoval.h"
#include "Modules/Uninstaller/UninstallerCleaner.h"
#include "Removal/RemovalCallRunner.h"
#include "Removal/RemovalLog.h"
#include "Removal/RemovalRunner.h"
#include "Services/Processes/RunningPrograms.h"
#include "Store/Applications/ApplicationQuitter.h"
#include "Store/Sessions/CleanerStore.h"
#include "Store/Sessions/CleanupSession.h"
#include "Store/Sessions/ProcessControls.h"
#include "Store/Sessions/ScanSession.h"
#include "Store/Threads/Timers.h"
#include "Support/Localization.h"
#include "TestSupport/FakeCommandRunner.h"
#include "TestSupport/ProgramChild.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QLabel>
#include <mutex>
#include <set>

using namespace deruzev;
using namespace deruzev::test;
using duruzivoza::L;
using duruzivoza::test::LinuxApplicationTree;
using duruzivoza::test::ProgramChild;
namespace fs = std::filesystem;

namespace {

// The package "chromium": its launcher script, its program and its desktop
// entry, in a generated root.
struct PackagedBrowser : LinuxApplicationTree {
    fs::path program = duruzivoza::test::copyOfSleep(path("/usr/lib/chromium/chromium"));
    fs::path launcher = duruzivoza::test::launcherScript(path("/usr/bin/chromium"), program);
    fs::path entry = LinuxApplicationTree::entry("/usr/share/applications/chromium.desktop",
                                                 "Name=Chromium\nExec=/usr/bin/chromium %U");

    PackagedBrowser() {
        package("chromium", "120",
                {"/usr/bin/chromium", "/usr/lib/chromium", "/usr/lib/chromium/chromium",
                 "/usr/share/applications/chromium.desktop"});
    }

    std::shared_ptr<const duruzivoza::LinuxApplications> installed() const {
        return std::make_shared<const duruzivoza::LinuxApplications>(scan());
    }
    duruzivoza::PackageExecutables files() const { return duruzivoza::PackageExecutables(root(), "/proc"); }
};

// The live process table narrowed to the launchers the test started and
// what they started.
struct LaunchedTable {
    std::mutex mutex;
    std::set<std::int32_t> launchers;

    void add(pid_t pid) {
        std::lock_guard lock(mutex);
        launchers.insert(static_cast<std::int32_t>(pid));
    }
    std::function<std::vector<duruzivoza::RunningProcess>()> reader() {
        return [this] {
            auto all = duruzivoza::Live::processList().snapshot();
            std::lock_guard lock(mutex);
            std::erase_if(all, [&](const auto& process) {
                return !launchers.contains(process.pid) && !launchers.contains(process.parentPID);
            });
            return all;
        };
    }
    // The process a launcher started running `program`, once it runs it.
    std::optional<duruzivoza::RunningProcess> started(pid_t launcher, const fs::path& program) {
        std::optional<duruzivoza::RunningProcess> found;
        runUntil([&] {
            for (const auto& process : reader()()) {
                if (process.parentPID == launcher && process.path == program.string()) {
                    found = process;
                }
            }
            return found.has_value();
        });
        return found;
    }
};

} // namespace

TEST(PackageApplicationRunning, RealDesktopTheProgramItsLauncherStartedHoldsItOpenUntilQuitAndAgainBeforeTheRemoval) {
    PackagedBrowser browser;
    const auto installed = browser.installed();
    const auto* application = installed->application(browser.entry);
    ASSERT_NE(application, nullptr);
    ASSERT_EQ(application->kind, duruzivoza::LinuxApplicationKind::package);
    ASSERT_EQ(application->packageName, "chromium");

    LaunchedTable table;
    auto first = std::make_unique<ProgramChild>(browser.launcher, std::vector<std::string>{});
    table.add(first->pid());
    const auto running = table.started(first->pid(), browser.program);
    ASSERT_TRUE(running);

    // The package manager only simulates; its removal is recorded, never run.
    auto commands = std::make_shared<duruzivoza::test::FakeCommandRunner>();
    commands->output.standardOutput = "Remv chromium [120]\n";
    const auto runningUnder = [reader = table.reader()](const fs::path& under) {
        return duruzivoza::RunningPrograms::status(under, reader());
    };
    const auto uninstaller = [&] {
        duruzivoza::UninstallerSeams seams;
        seams.volumeOf = [](const fs::path&) { return std::optional<fs::path>(); };
        seams.runningStatus = runningUnder;
        seams.processes = duruzivoza::Live::processList();
        seams.linuxApplications = duruzivoza::LinuxApplicationSource{browser.locations(), {}, commands, false, {}};
        return std::make_shared<const duruzivoza::UninstallerCleaner>(
            std::vector<fs::path>{browser.entry}, browser.home(), browser.root(),
            std::map<std::string, std::vector<std::string>>{}, std::map<std::string, std::string>{}, seams);
    }();

    // The quitter and the removal runner as the composition makes them, over
    // the generated root's applications and package lists.
    auto quitterSeams = CompositionSteps::quitterSeams();
    quitterSeams.readProcesses = [reader = table.reader()] { return std::optional(reader()); };
    quitterSeams.members = ApplicationQuitter::membersOf(
        installed, duruzivoza::LinuxApplicationProcesses::procReader("/proc"), browser.files());
    quitterSeams.display = [] { return std::optional<ApplicationQuitter::Display>(); };
    auto runnerParts = duruzivoza::Live::removalRunnerParts();
    runnerParts.programsUnder = runningUnder;
    runnerParts.packageStatus = duruzivoza::Live::packageStatus(duruzivoza::Live::processList(), browser.files());
    runnerParts.packageStanding = [root = browser.root()](const std::string& package) {
        return duruzivoza::LinuxApplicationRemoval::packageStanding(root, package);
    };
    runnerParts.packagesRemovedWith = [commands](const std::string& package) {
        return duruzivoza::LinuxApplicationRemoval::packagesRemovedWith(*commands, package);
    };
    auto parts = quietParts([uninstaller] { return CleanerStore::CleanerList{uninstaller}; });
    parts.quitApplication = [quitterSeams](const fs::path& bundle, bool force, std::stop_token stop) {
        return ApplicationQuitter(quitterSeams).quit(bundle, force, stop);
    };
    // One of its windows could be asked to close.
    parts.canAskToClose = [](const fs::path&) { return true; };
    parts.runningProcesses = table.reader();
    parts.ownPID = static_cast<std::int32_t>(::getpid());
    parts.holderFacts = [installed, files = browser.files()] {
        duruzivoza::MemoryHolders::ExecutableFacts facts;
        facts.applications = duruzivoza::MemoryHolders::applicationsOf(
            installed, duruzivoza::LinuxApplicationProcesses::procReader("/proc"), files);
        return facts;
    };
    parts.privateMemoryReader = [] { return duruzivoza::Live::processList().privateMemoryReader(); };
    parts.runner = std::make_shared<duruzivoza::RemovalRunner>(
        std::make_shared<duruzivoza::RemovalLog>(browser.folder() / "log", duruzivoza::DayFormatter::shared(),
                                                 duruzivoza::systemClock()),
        [] { return std::chrono::system_clock::now(); }, duruzivoza::VolumeProbe{},
        std::make_shared<const duruzivoza::RemovalCallRunner>(
            commands, duruzivoza::RemovalCallRunner::DockerTransportSource(
                          []() -> std::shared_ptr<const duruzivoza::DockerTransport> { return nullptr; })),
        duruzivoza::TrashRoute::through([](const fs::path&) { return std::optional<fs::path>(); }), runnerParts);
    CleanerStore store(std::move(parts));
    ASSERT_TRUE(scanToEnd(store));

    // The memory tab: the program is the application's holder; the shell
    // that started it is a holder of its own.
    std::optional<std::vector<duruzivoza::MemoryHolder>> holders;
    store.processes().heaviestHolders(500,
                                      [&](std::vector<duruzivoza::MemoryHolder> found) { holders = std::move(found); });
    ASSERT_TRUE(runUntil([&] { return holders.has_value(); }));
    std::map<std::int32_t, std::optional<std::string>> holderOf;
    for (const auto& holder : *holders) {
        for (const auto& process : holder.processes) {
            holderOf[process.pid] = holder.bundlePath;
        }
        if (holder.bundlePath == browser.entry.string()) {
            EXPECT_EQ(holder.name, "Chromium");
        }
    }
    EXPECT_EQ(holderOf,
              (std::map<std::int32_t, std::optional<std::string>>{
                  {static_cast<std::int32_t>(first->pid()), std::nullopt}, {running->pid, browser.entry.string()}}));

    // The uninstaller: held open, its row checks the package again before
    // the removal; the detail offers to quit it first.
    UserDefaults defaults(browser.folder() / "settings");
    WindowState windowState(defaults);
    auto module = [&store] { return storedUninstaller(store); };
    ApplicationDetail detail(store, windowState, browser.entry, module, {}, std::make_shared<RecordingReveal>(),
                             Timers::live());
    detail.resize(800, 600);
    detail.show();
    ASSERT_TRUE(runUntil([&] { return ApplicationDetail::isHeldOpen(ApplicationDetail::items(detail.column())); }));
    const auto items = ApplicationDetail::items(detail.column());
    const auto row = std::find_if(items.begin(), items.end(),
                                  [](const auto& item) { return duruzivoza::UninstallerCleaner::isBundleRow(item); });
    ASSERT_NE(row, items.end());
    const duruzivoza::Precondition quiet{L("uninstall.bundle.precondition", std::string("Chromium")), false,
                                         duruzivoza::PreconditionCheck::packageNotRunning("chromium")};
    EXPECT_NE(std::find(row->preconditions.begin(), row->preconditions.end(), quiet), row->preconditions.end());
    ASSERT_TRUE(runUntil([&] { return detail.asksBeforeQuitting() == std::optional<bool>(true); }));
    EXPECT_EQ(detail.bannerSentence()->text().toStdString(), L("uninstall.running", std::string("Chromium")));
    EXPECT_EQ(detail.bar()->button()->text().toStdString(), L("uninstall.action.quit_first"));

    // Quitting ends the program, not anything else; the launcher, left
    // without it, ends by itself, and the application is held open no more.
    detail.quitButton()->click();
    ASSERT_TRUE(runUntil([&] { return first->hasEnded(); }, std::chrono::seconds(20)));
    ASSERT_TRUE(runUntil(
        [&] {
            const auto read = ApplicationDetail::items(detail.column());
            return !read.empty() && !ApplicationDetail::isHeldOpen(read) &&
                   detail.quitState().kind == ApplicationDetail::QuitState::Kind::idle;
        },
        std::chrono::seconds(20)));

    // Chosen and planned while nothing runs; started again before the
    // removal: the check right before it finds the program, and dpkg never
    // runs.
    const auto freshItems = ApplicationDetail::items(detail.column());
    const auto freshRow = std::find_if(freshItems.begin(), freshItems.end(), [](const auto& item) {
        return duruzivoza::UninstallerCleaner::isBundleRow(item);
    });
    ASSERT_NE(freshRow, freshItems.end());
    if (!store.selection().isSelected(*freshRow)) {
        store.selection().toggle(*freshRow);
    }
    ASSERT_TRUE(runUntil([&] { return detail.bar()->button()->text().toStdString() == L("uninstall.action"); }));
    detail.bar()->button()->click();
    ASSERT_TRUE(
        runUntil([&] { return std::holds_alternative<CleanupPhase::Review>(store.cleanup().cleanupPhase().value); },
                 std::chrono::seconds(30)));
    ProgramChild again(browser.launcher, {});
    table.add(again.pid());
    ASSERT_TRUE(table.started(again.pid(), browser.program));
    bool done = false;
    store.cleanup().confirmCleanup("", [&] { done = true; });
    ASSERT_TRUE(runUntil([&] { return done; }, std::chrono::seconds(30)));
    const auto* finished = std::get_if<CleanupPhase::Finished>(&store.cleanup().cleanupPhase().value);
    ASSERT_NE(finished, nullptr);
    bool skippedRunning = false;
    for (const auto& item : finished->result.items) {
        for (const auto& attempt : item.attempts) {
            skippedRunning = skippedRunning ||
                             attempt.outcome ==
                                 duruzivoza::RemovalOutcome::skipped(L("result.skipped.precondition", quiet.statement));
        }
    }
    EXPECT_TRUE(skippedRunning);
    for (const auto& run : commands->runs()) {
        EXPECT_EQ(run.executable, "/usr/bin/apt-get") << "only simulations: the removal never ran";
    }
}
