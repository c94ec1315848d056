// A real child started from a user-local application's folder: the
// uninstaller sees it running, the memory tab groups it as that application's
// holder with quit and restart, and quitting ends only that child.
#include "AppComposition.h"
#include "DeruzevApp/Support/EventLoop.h"
#include "DeruzevApp/Support/StoreFixture.h"
#include "Interface/Memory/MemoryHolderRow.h"
#include "Live/Live.h"
#include "Modules/Memory/MemoryHolders.h"
#include "Modules/Uninstaller/LinuxApplicationFixture.h"
#include "Modules/Uninstaller/UninstallerCleaner.h"
#include "Services/Processes/ProcessList.h"
#include "Store/Applications/ApplicationQuitter.h"
#include "Store/Sessions/CleanerStore.h"
#include "Store/Sessions/ProcessControls.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

extern char** environ;

using namespace deruzev;
using namespace deruzev::test;
using duruzivoza::test::LinuxApplicationTree;
namespace fs = std::filesystem;

namespace {

// A child running `program` with one argument; killed and reaped when it goes.
class ApplicationChild {
public:
    explicit ApplicationChild(const fs::path& program) {
        std::string path = program.string();
        std::string seconds = "300";
        char* arguments[] = {path.data(), seconds.data(), nullptr};
        if (::posix_spawn(&pid_, path.c_str(), nullptr, nullptr, arguments, environ) != 0) {
            pid_ = -1;
        }
    }
    ~ApplicationChild() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    ApplicationChild(const ApplicationChild&) = delete;
    ApplicationChild& operator=(const ApplicationChild&) = delete;

    pid_t pid() const { return pid_; }
    // Reaped: it ended (by a signal or by itself).
    bool hasEnded() {
        if (pid_ <= 0) {
            return true;
        }
        if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
            pid_ = -1;
            return true;
        }
        return false;
    }

private:
    pid_t pid_ = -1;
};

// A copy of a real program (so that its executable lies where the test puts it).
fs::path copyOfSleep(const fs::path& place) {
    fs::create_directories(place.parent_path());
    fs::copy_file("/bin/sleep", place, fs::copy_options::overwrite_existing);
    fs::permissions(place, fs::perms::owner_all);
    return place;
}

// The child's process, once the table shows it running the copied program.
bool showsRunning(pid_t pid, const fs::path& program) {
    return runUntil([&] { return duruzivoza::Live::processList().resolvePath(pid) == program.string(); });
}

} // namespace

TEST(LinuxApplicationLive, AChildOfAUserLocalApplicationIsItsRunningHolderAndQuitEndsOnlyIt) {
    LinuxApplicationTree tree;
    const auto folder = tree.path("~/Applications/Foo");
    const auto program = copyOfSleep(folder / "foo");
    const auto entry = tree.entry("~/.local/share/applications/foo.desktop",
                                  "Name=Foo\nExec=\"" + program.string() + "\" --restarted %U");
    // A program of the same name outside the application's folder.
    const auto stranger = copyOfSleep(tree.path("~/elsewhere/Foo/foo"));

    const auto locations = tree.locations();
    auto installed = std::make_shared<duruzivoza::LinuxApplications>(
        duruzivoza::LinuxApplications::scan(locations, duruzivoza::DebianPackageDatabase()));
    const auto* application = installed->application(entry);
    ASSERT_NE(application, nullptr);
    ASSERT_EQ(application->kind, duruzivoza::LinuxApplicationKind::userLocal);

    ApplicationChild child(program);
    ApplicationChild other(stranger);
    ASSERT_GT(child.pid(), 0);
    ASSERT_GT(other.pid(), 0);
    ASSERT_TRUE(showsRunning(child.pid(), program));
    ASSERT_TRUE(showsRunning(other.pid(), stranger));

    // The uninstaller: the folder's row waits until nothing runs from it.
    {
        duruzivoza::UninstallerSeams seams;
        seams.volumeOf = [](const fs::path&) { return std::optional<fs::path>(); };
        seams.linuxApplications = duruzivoza::LinuxApplicationSource{locations, {}, nullptr, false, {}};
        duruzivoza::UninstallerCleaner cleaner({entry}, tree.home(), tree.root(), {}, {}, seams);
        const auto result = cleaner.scan({}, nullptr);
        const auto row =
            std::find_if(result.items.begin(), result.items.end(), [](const duruzivoza::CleanupItem& item) {
                return duruzivoza::UninstallerCleaner::isBundleRow(item);
            });
        ASSERT_NE(row, result.items.end());
        EXPECT_EQ(row->path, folder);
        ASSERT_FALSE(row->preconditions.empty());
        EXPECT_FALSE(row->preconditions.front().isSatisfied);
    }

    // The memory tab: one holder for the application, by its desktop entry.
    const auto sandbox = duruzivoza::LinuxApplicationProcesses::procReader("/proc");
    auto parts = quietParts([] { return CleanerStore::CleanerList{}; });
    parts.runningProcesses = [] { return duruzivoza::Live::processList().snapshot(); };
    parts.privateMemoryReader = [] { return duruzivoza::Live::processList().privateMemoryReader(); };
    parts.ownPID = static_cast<std::int32_t>(::getpid());
    parts.holderFacts = [installed, sandbox] {
        duruzivoza::MemoryHolders::ExecutableFacts facts;
        facts.applications = duruzivoza::MemoryHolders::applicationsOf(installed, sandbox);
        return facts;
    };
    parts.quitApplication = [installed, sandbox](const fs::path& bundle, bool force, std::stop_token stop) {
        auto seams = CompositionSteps::quitterSeams();
        seams.members = ApplicationQuitter::membersOf(installed, sandbox);
        return ApplicationQuitter(seams).quit(bundle, force, stop);
    };
    std::vector<std::vector<std::string>> started;
    parts.startCommand = [&started](const std::vector<std::string>& arguments) {
        started.push_back(arguments);
        return true;
    };
    CleanerStore store(std::move(parts));

    std::optional<std::vector<duruzivoza::MemoryHolder>> holders;
    store.processes().heaviestHolders(500,
                                      [&](std::vector<duruzivoza::MemoryHolder> found) { holders = std::move(found); });
    ASSERT_TRUE(runUntil([&] { return holders.has_value(); }));
    const auto holder = std::find_if(holders->begin(), holders->end(), [&](const duruzivoza::MemoryHolder& one) {
        return one.bundlePath == entry.string();
    });
    ASSERT_NE(holder, holders->end());
    EXPECT_EQ(holder->name, "Foo");
    ASSERT_EQ(holder->processes.size(), 1u);
    EXPECT_EQ(holder->processes.front().pid, child.pid());
    EXPECT_EQ(
        MemoryHolderRow(*holder, 0.5).controls(),
        (std::vector<MemoryHolderRow::Control>{MemoryHolderRow::Control::restart, MemoryHolderRow::Control::quit}));
    const auto strangers = std::count_if(holders->begin(), holders->end(), [&](const duruzivoza::MemoryHolder& one) {
        return std::any_of(one.processes.begin(), one.processes.end(),
                           [&](const duruzivoza::RunningProcess& process) { return process.pid == other.pid(); });
    });
    EXPECT_EQ(strangers, 1);

    // Restart: the child is quit, the program started again from the entry.
    bool done = false;
    store.processes().end(*holder, true, [&] { done = true; });
    ASSERT_TRUE(runUntil([&] { return done; }, std::chrono::seconds(10)));
    EXPECT_EQ(store.processes().processError(), std::nullopt);
    EXPECT_TRUE(runUntil([&] { return child.hasEnded(); }));
    EXPECT_FALSE(other.hasEnded());
    EXPECT_EQ(started, (std::vector<std::vector<std::string>>{{program.string(), "--restarted"}}));
}
