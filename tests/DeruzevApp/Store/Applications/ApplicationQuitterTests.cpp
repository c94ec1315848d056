#include "Live/Live.h"
#include "Services/Processes/ProcessList.h"
#include "Store/Applications/ApplicationQuitter.h"
#include "TestSupport/TemporaryFolder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

using namespace deruzev;
using duruzivoza::RunningProcess;
using duruzivoza::test::TemporaryFolder;

namespace {

// A child of the test running `program` ("sleep 60"), optionally ignoring
// SIGTERM (an ignored signal stays ignored across exec). Ready once the
// program runs: the close-on-exec pipe reaches its end at the exec.
class Child {
public:
    Child(const std::filesystem::path& program, bool ignoresTerm) {
        int gate[2];
        if (::pipe2(gate, O_CLOEXEC) != 0) {
            return;
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            if (ignoresTerm) {
                ::signal(SIGTERM, SIG_IGN);
            }
            const std::string path = program.string();
            const char* arguments[] = {path.c_str(), "60", nullptr};
            ::execv(path.c_str(), const_cast<char* const*>(arguments));
            ::_exit(127);
        }
        ::close(gate[1]);
        char byte;
        while (::read(gate[0], &byte, 1) > 0) {
        }
        ::close(gate[0]);
        pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
    }
    ~Child() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (pidfd_ >= 0) {
            ::close(pidfd_);
        }
    }
    pid_t pid() const { return pid_; }
    int pidfd() const { return pidfd_; }
    // Exited (not reaped): the pidfd reads ready.
    bool hasExited() const {
        pollfd entry{pidfd_, POLLIN, 0};
        return ::poll(&entry, 1, 0) == 1;
    }
    // A killed process loses its executable link a moment before it has
    // exited: the quitter may rightly see it gone first.
    bool exitsSoon() const {
        pollfd entry{pidfd_, POLLIN, 0};
        return ::poll(&entry, 1, 10'000) == 1;
    }

private:
    pid_t pid_ = -1;
    int pidfd_ = -1;
};

// Foo.app/Contents/MacOS/Foo, a copy of sleep, and Foo.app2 beside it.
struct QuitterFixture {
    TemporaryFolder folder;
    std::filesystem::path bundle = folder.path() / "Foo.app";
    std::filesystem::path main = bundle / "Contents/MacOS/Foo";
    std::filesystem::path helper = bundle / "Contents/Helpers/FooHelper";
    std::filesystem::path beside = folder.path() / "Foo.app2/Contents/MacOS/Foo";
    QuitterFixture() {
        for (const auto& program : {main, helper, beside}) {
            std::filesystem::create_directories(program.parent_path());
            std::filesystem::copy_file("/bin/sleep", program);
        }
    }
};

// A fake clock that moves on by each sleep; a sleep also waits (up to a
// short real deadline) for one of the children to exit, so that a
// signalled child is seen gone by the next poll.
struct FakeTime {
    std::chrono::nanoseconds now{0};
    std::vector<const Child*> children;
    int sleeps = 0;

    void seam(ApplicationQuitter::Seams& seams) {
        // The engine's terminator: the children are really signalled.
        seams.terminate = duruzivoza::Live::terminating();
        seams.forceTerminate = duruzivoza::Live::forceTerminating();
        // The table holds the test's own children only (read through the
        // live per-process readers), which keeps each poll cheap.
        seams.readProcesses = [this]() -> std::optional<std::vector<RunningProcess>> {
            const auto list = duruzivoza::Live::processList();
            std::vector<RunningProcess> table;
            for (const auto* child : children) {
                const auto identity = list.identity(child->pid());
                if (!identity) {
                    continue;
                }
                const auto path = list.resolvePath(child->pid());
                table.emplace_back(child->pid(), std::filesystem::path(path).filename().string(), path, 1,
                                   identity->startTime, true, false, identity->parentPID);
            }
            return table;
        };
        seams.now = [this] { return now; };
        seams.sleep = [this](std::chrono::nanoseconds duration, std::stop_token) {
            ++sleeps;
            now += duration;
            std::vector<pollfd> entries;
            for (const auto* child : children) {
                if (!child->hasExited()) {
                    entries.push_back({child->pidfd(), POLLIN, 0});
                }
            }
            if (!entries.empty()) {
                ::poll(entries.data(), entries.size(), 20);
            }
            return true;
        };
    }
};

} // namespace

TEST(ApplicationQuitter, NothingRunningQuitsAfterOneRead) {
    QuitterFixture fixture;
    FakeTime time;
    ApplicationQuitter::Seams seams;
    time.seam(seams);
    int reads = 0;
    seams.readProcesses = [&]() -> std::optional<std::vector<RunningProcess>> {
        ++reads;
        return std::vector<RunningProcess>{};
    };
    EXPECT_EQ(ApplicationQuitter(seams).quit(fixture.bundle, false), ApplicationQuitter::Outcome::quit());
    // One read for the applications, one listing and one re-read of the processes.
    EXPECT_EQ(reads, 3);
    EXPECT_EQ(time.sleeps, 0);
}

TEST(ApplicationQuitter, QuitsTheApplicationAndItsHelperButNotTheBundleBeside) {
    QuitterFixture fixture;
    Child main(fixture.main, false);
    Child helper(fixture.helper, false);
    Child beside(fixture.beside, false);
    FakeTime time;
    time.children = {&main, &helper, &beside};
    ApplicationQuitter::Seams seams;
    time.seam(seams);
    // Reached through a symbolic link to its folder.
    const auto link = fixture.folder.path() / "link";
    std::filesystem::create_directory_symlink(fixture.folder.path(), link);
    EXPECT_EQ(ApplicationQuitter(seams).quit(link / "Foo.app", false), ApplicationQuitter::Outcome::quit());
    EXPECT_TRUE(main.exitsSoon());
    EXPECT_TRUE(helper.exitsSoon());
    EXPECT_FALSE(beside.hasExited());
}

TEST(ApplicationQuitter, AnIgnorerIsStillRunningAfterTheWaitUnlessForced) {
    QuitterFixture fixture;
    {
        Child ignorer(fixture.main, true);
        FakeTime time;
        time.children = {&ignorer};
        ApplicationQuitter::Seams seams;
        time.seam(seams);
        EXPECT_EQ(ApplicationQuitter(seams).quit(fixture.bundle, false),
                  ApplicationQuitter::Outcome::stillRunning("Foo"));
        // Without a window to ask, the processes are ended and waited for.
        EXPECT_GE(time.now, ApplicationQuitter::processWait);
        EXPECT_LT(time.now, ApplicationQuitter::processWait + ApplicationQuitter::pollInterval * 2);
        EXPECT_FALSE(ignorer.hasExited());
    }
    Child ignorer(fixture.main, true);
    FakeTime time;
    time.children = {&ignorer};
    ApplicationQuitter::Seams seams;
    time.seam(seams);
    EXPECT_EQ(ApplicationQuitter(seams).quit(fixture.bundle, true), ApplicationQuitter::Outcome::quit());
    EXPECT_TRUE(ignorer.exitsSoon());
}

TEST(ApplicationQuitter, AProcessThatMayNotBeSignalledStopsEverySignal) {
    const std::string bundle = "/opt/Foo.app";
    std::vector<std::int32_t> signalled;
    ApplicationQuitter::Seams seams;
    FakeTime time;
    time.seam(seams);
    seams.ownPID = 1;
    seams.readProcesses = [&]() -> std::optional<std::vector<RunningProcess>> {
        return std::vector<RunningProcess>{
            RunningProcess(20, "FooHelper", bundle + "/Contents/Helpers/FooHelper", 1, 5, true, false, 1),
            RunningProcess(21, "agent", bundle + "/Contents/Helpers/agent", 1, 5, false, false, 1),
        };
    };
    seams.terminate = [&](std::int32_t pid, std::uint64_t) { signalled.push_back(pid); };
    seams.forceTerminate = seams.terminate;
    EXPECT_EQ(ApplicationQuitter(seams).quit(bundle, false), ApplicationQuitter::Outcome::notPermitted("agent"));
    EXPECT_TRUE(signalled.empty());
}

TEST(ApplicationQuitter, TheOwnProcessIsNeverSignalled) {
    const std::string bundle = "/opt/Foo.app";
    std::vector<std::int32_t> signalled;
    ApplicationQuitter::Seams seams;
    FakeTime time;
    time.seam(seams);
    seams.ownPID = 30;
    seams.readProcesses = [&]() -> std::optional<std::vector<RunningProcess>> {
        return std::vector<RunningProcess>{
            RunningProcess(30, "Foo", bundle + "/Contents/MacOS/Foo", 1, 5, true, false, 1),
        };
    };
    seams.terminate = [&](std::int32_t pid, std::uint64_t) { signalled.push_back(pid); };
    seams.forceTerminate = seams.terminate;
    EXPECT_EQ(ApplicationQuitter(seams).quit(bundle, true), ApplicationQuitter::Outcome::quit());
    EXPECT_TRUE(signalled.empty());
}

TEST(ApplicationQuitter, AnUnreadableTableIsStillRunningWithTheBundleName) {
    ApplicationQuitter::Seams seams;
    FakeTime time;
    time.seam(seams);
    seams.readProcesses = [] { return std::optional<std::vector<RunningProcess>>(); };
    EXPECT_EQ(ApplicationQuitter(seams).quit("/opt/Foo.app/", false), ApplicationQuitter::Outcome::stillRunning("Foo"));
}

TEST(ApplicationQuitter, ALinuxApplicationIsNamedByItsDesktopEntry) {
    TemporaryFolder folder;
    folder.write("org.example.Foo.desktop", "[Desktop Entry]\nType=Application\nName=Foo Editor\nExec=foo\n");
    folder.write("org.example.Nameless.desktop", "[Desktop Entry]\nType=Application\nExec=foo\n");
    folder.write("broken.desktop", std::string("\0\1\2", 3));
    EXPECT_EQ(ApplicationQuitter::displayName(folder / "org.example.Foo.desktop"), "Foo Editor");
    EXPECT_EQ(ApplicationQuitter::displayName(folder / "org.example.Nameless.desktop"), "org.example.Nameless");
    EXPECT_EQ(ApplicationQuitter::displayName(folder / "broken.desktop"), "broken");
    EXPECT_EQ(ApplicationQuitter::displayName(folder / "gone.desktop"), "gone");
    EXPECT_EQ(ApplicationQuitter::displayName("/Applications/Foo.app/"), "Foo");
}

TEST(ApplicationQuitter, ALinuxApplicationIsAskedThroughItsWindowsAndEndedOnlyWithoutOne) {
    using Window = duruzivoza::X11Windows::Window;
    const std::filesystem::path entry = "/home/u/.local/share/applications/notes.desktop";
    // The application's main process (pid 10, it owns a window) and its
    // helper (pid 11); pid 12 is another program's window.
    struct Machine {
        std::vector<RunningProcess> table{{10, "notes", "/home/u/Applications/Notes/notes", 1, 100, true, false, 1},
                                          {11, "helper", "/home/u/Applications/Notes/helper", 1, 101, true, false, 10}};
        bool closesWhenAsked = false;
        std::vector<std::uint32_t> asked;
        std::vector<std::pair<std::int32_t, bool>> sent; // pid, forced
        std::chrono::nanoseconds now{0};
    };
    struct Case {
        std::string name;
        std::optional<std::vector<Window>> windows; // absent: no display
        bool closesWhenAsked;
        bool force;
        ApplicationQuitter::Outcome outcome;
        std::vector<std::uint32_t> asked;
        std::vector<std::pair<std::int32_t, bool>> sent;
        bool asksFirst;
    };
    const std::vector<Case> cases{
        // Asked, it asks about unsaved work and stays: nothing is ended, and
        // after the full wait ending it is what is offered.
        {"asks and stays",
         std::vector<Window>{{7, 10}, {8, 12}},
         false,
         false,
         ApplicationQuitter::Outcome::stillRunning("Notes"),
         {7},
         {},
         true},
        // Asked, it quits: only its helper left behind is ended.
        {"asks and quits",
         std::vector<Window>{{7, 10}},
         true,
         false,
         ApplicationQuitter::Outcome::quit(),
         {7},
         {{11, false}},
         true},
        // No display, or no window of its own to ask: quitting ends it.
        {"no display",
         std::nullopt,
         false,
         false,
         ApplicationQuitter::Outcome::quit(),
         {},
         {{10, false}, {11, false}},
         false},
        {"another's window only",
         std::vector<Window>{{8, 12}},
         false,
         false,
         ApplicationQuitter::Outcome::quit(),
         {},
         {{10, false}, {11, false}},
         false},
        // Ending it after the wait: its windows are not asked again.
        {"forced",
         std::vector<Window>{{7, 10}},
         false,
         true,
         ApplicationQuitter::Outcome::quit(),
         {},
         {{10, true}, {11, true}},
         true},
    };
    for (const auto& c : cases) {
        auto machine = std::make_shared<Machine>();
        machine->closesWhenAsked = c.closesWhenAsked;
        ApplicationQuitter::Seams seams;
        seams.ownPID = 1;
        seams.readProcesses = [machine]() -> std::optional<std::vector<RunningProcess>> { return machine->table; };
        seams.members = [entry](const std::filesystem::path& bundle, const std::vector<RunningProcess>& table) {
            return bundle == entry ? table : std::vector<RunningProcess>{};
        };
        const auto record = [machine](bool forced) {
            return [machine, forced](std::int32_t pid, std::uint64_t) {
                machine->sent.emplace_back(pid, forced);
                std::erase_if(machine->table, [&](const RunningProcess& process) { return process.pid == pid; });
            };
        };
        seams.terminate = record(false);
        seams.forceTerminate = record(true);
        seams.now = [machine] { return machine->now; };
        seams.sleep = [machine](std::chrono::nanoseconds duration, std::stop_token) {
            machine->now += duration;
            return true;
        };
        seams.display = [machine, windows = c.windows]() -> std::optional<ApplicationQuitter::Display> {
            if (!windows) {
                return std::nullopt;
            }
            ApplicationQuitter::Display display;
            display.askableWindows = [windows] { return *windows; };
            display.askToClose = [machine](std::uint32_t window) {
                machine->asked.push_back(window);
                if (machine->closesWhenAsked) {
                    std::erase_if(machine->table, [](const RunningProcess& process) { return process.pid == 10; });
                }
                return true;
            };
            return display;
        };
        const ApplicationQuitter quitter(seams);
        EXPECT_EQ(quitter.canAskToClose(entry), c.asksFirst) << c.name;
        const auto outcome = quitter.quit(entry, c.force);
        EXPECT_EQ(outcome.kind, c.outcome.kind) << c.name;
        EXPECT_EQ(machine->asked, c.asked) << c.name;
        EXPECT_EQ(machine->sent, c.sent) << c.name;
        if (c.name == "asks and stays") {
            // The full wait for an asked quit, not the three seconds of ending.
            EXPECT_GE(machine->now, ApplicationQuitter::applicationWait) << c.name;
        }
    }
}
