// The real program on a private X server without a window manager, D-Bus or
// tray. The test ends only the processes it started, by pid.
#include "DeruzevApp/Interface/RealDisplay.h"
#include "Interface/Shell/AppVersion.h"
#include "Live/Live.h"
#include "Store/Settings/UserDefaults.h"
#include "Store/Shell/FirstRunGate.h"
#include "Store/Shell/Relauncher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <thread>

using namespace deruzev::test::display;

TEST(RealDisplay, TheWindowMapsASecondLaunchShowsItAndSigtermEndsCleanly) {
    if (::access("/usr/bin/Xvfb", X_OK) != 0 || ::access("/usr/bin/xwininfo", X_OK) != 0) {
        GTEST_SKIP() << "Xvfb and xwininfo are needed (scripts/bootstrap --tests installs them)";
    }
    for (bool underBus : {false, true}) {
        if (underBus && ::access("/usr/bin/dbus-run-session", X_OK) != 0) {
            GTEST_SKIP() << "dbus-run-session is needed (scripts/bootstrap --tests installs it)";
        }
        SCOPED_TRACE(underBus ? "under dbus-run-session" : "without D-Bus");
        duruzivoza::test::TemporaryFolder folder;
        folder.folder("home");
        ::mkdir((folder / "runtime").c_str(), 0700);
        XServer server(folder);
        ASSERT_FALSE(server.display.empty()) << readFile(folder / "xvfb.log");
        Launch launch{folder, server.display};

        const pid_t first = launch.start(underBus);
        ASSERT_GT(first, 0);
        const bool mapped = launch.waitForWindows(1);
        if (!mapped) {
            endChild(first);
        }
        ASSERT_TRUE(mapped) << readFile(folder / "deruzev.log") << readFile(folder / "xvfb.log");

        const pid_t second = launch.start();
        const auto secondExit = waitFor(second);
        ASSERT_TRUE(secondExit) << "the second launch did not end";
        EXPECT_TRUE(secondExit->exited);
        EXPECT_EQ(secondExit->code, 0) << readFile(folder / "deruzev.log");
        EXPECT_EQ(launch.viewableWindows().size(), 1u) << "still one window";

        const pid_t program = underBus ? onlyChildOf(first) : first;
        ASSERT_GT(program, 0);
        ::kill(program, SIGTERM);
        const auto firstExit = waitFor(first);
        if (!firstExit) {
            endChild(first);
        }
        ASSERT_TRUE(firstExit) << "SIGTERM did not end the program";
        EXPECT_TRUE(firstExit->exited) << "signal " << firstExit->signal;
        EXPECT_EQ(firstExit->code, 0) << readFile(folder / "deruzev.log");
    }
}

TEST(RealDisplay, WithoutADisplayTheProgramSaysSoAndExitsWithOne) {
    for (const char* display : {"", ":4711"}) {
        duruzivoza::test::TemporaryFolder folder;
        folder.folder("home");
        ::mkdir((folder / "runtime").c_str(), 0700);
        Launch launch{folder, display};
        const pid_t pid = launch.start();
        ASSERT_GT(pid, 0);
        const auto exit = waitFor(pid);
        if (!exit) {
            endChild(pid);
        }
        ASSERT_TRUE(exit) << display;
        EXPECT_TRUE(exit->exited) << "signal " << exit->signal;
        EXPECT_EQ(exit->code, 1) << display;
        const auto output = readFile(folder / "deruzev.log");
        EXPECT_NE(output.find("Deruzev: "), std::string::npos) << output;
        EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << "one line: " << output;
    }
}

TEST(RealDisplay, VersionAnswersThePackageVersionWithoutADisplay) {
    duruzivoza::test::TemporaryFolder folder;
    folder.folder("home");
    ::mkdir((folder / "runtime").c_str(), 0700);
    Launch launch{folder, ""};
    const pid_t pid = launch.start(false, {"--version"});
    ASSERT_GT(pid, 0);
    const auto exit = waitFor(pid);
    if (!exit) {
        endChild(pid);
    }
    ASSERT_TRUE(exit);
    EXPECT_TRUE(exit->exited && exit->code == 0) << readFile(folder / "deruzev.log");
    EXPECT_EQ(readFile(folder / "deruzev.log"), "Deruzev " + *deruzev::AppVersion::current().packageVersion() + "\n");
}

// Every file under a folder, relative to it.
std::vector<std::string> filesUnder(const std::filesystem::path& folder) {
    std::vector<std::string> found;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (!it->is_directory()) {
            found.push_back(std::filesystem::relative(it->path(), folder).string());
        }
    }
    return found;
}

TEST(RealDisplay, NewUserHelpPrintsTheUsageAndAnUnknownOptionIsAnError) {
    if (::access("/usr/bin/Xvfb", X_OK) != 0 || ::access("/usr/bin/xwininfo", X_OK) != 0) {
        GTEST_SKIP() << "Xvfb and xwininfo are needed (scripts/bootstrap --tests installs them)";
    }
    struct Case {
        std::vector<std::string> arguments;
        int code;
        std::string begins;
    };
    const Case cases[] = {
        {{"--help"}, 0, "Usage: Deruzev [--background]\n"},
        {{"-h"}, 0, "Usage: Deruzev [--background]\n"},
        {{"--bogus"}, 2, "Deruzev: unknown option --bogus\n\nUsage: Deruzev [--background]\n"},
        {{"file.txt"}, 2, "Deruzev: unexpected argument file.txt\n\nUsage: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.front());
        duruzivoza::test::TemporaryFolder folder;
        folder.folder("home");
        ::mkdir((folder / "runtime").c_str(), 0700);
        // A display is there to be opened: nothing may open it.
        XServer server(folder);
        ASSERT_FALSE(server.display.empty()) << readFile(folder / "xvfb.log");
        Launch launch{folder, server.display};
        const pid_t pid = launch.start(false, c.arguments);
        ASSERT_GT(pid, 0);
        const auto exit = waitFor(pid);
        if (!exit) {
            endChild(pid);
        }
        ASSERT_TRUE(exit);
        EXPECT_TRUE(exit->exited);
        EXPECT_EQ(exit->code, c.code);
        const auto output = readFile(folder / "deruzev.log");
        EXPECT_TRUE(output.starts_with(c.begins)) << output;
        EXPECT_TRUE(launch.viewableWindows().empty());
        EXPECT_EQ(filesUnder(folder / "home"), std::vector<std::string>{}) << "no settings, log or state written";
        EXPECT_EQ(filesUnder(folder / "runtime"), std::vector<std::string>{}) << "no instance lock taken";
    }
}

TEST(RealDisplay, NewUserInTheBackgroundNoWindowOpensUntilTheProgramIsStartedAgain) {
    if (::access("/usr/bin/Xvfb", X_OK) != 0 || ::access("/usr/bin/xwininfo", X_OK) != 0) {
        GTEST_SKIP() << "Xvfb and xwininfo are needed (scripts/bootstrap --tests installs them)";
    }
    duruzivoza::test::TemporaryFolder folder;
    folder.folder("home");
    ::mkdir((folder / "runtime").c_str(), 0700);
    XServer server(folder);
    ASSERT_FALSE(server.display.empty()) << readFile(folder / "xvfb.log");
    Launch launch{folder, server.display};

    // As opening at login starts it.
    const pid_t first = launch.start(false, {"--background"});
    ASSERT_GT(first, 0);
    ASSERT_TRUE(launch.waitForFile(std::filesystem::path("runtime") / "deruzev" / "instance.socket"))
        << readFile(folder / "deruzev.log");
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_FALSE(waitFor(first, std::chrono::seconds(0))) << "it keeps running";
    EXPECT_TRUE(launch.viewableWindows().empty()) << "no window";

    // A second start in the background leaves it as it is.
    const pid_t again = launch.start(false, {"--background"});
    const auto againExit = waitFor(again);
    ASSERT_TRUE(againExit);
    EXPECT_EQ(againExit->code, 0);
    EXPECT_TRUE(launch.viewableWindows().empty());

    // A plain start, from the menu, brings the window.
    const pid_t second = launch.start();
    const auto secondExit = waitFor(second);
    ASSERT_TRUE(secondExit);
    EXPECT_EQ(secondExit->code, 0);
    const bool mapped = launch.waitForWindows(1);
    ::kill(first, SIGTERM);
    const auto firstExit = waitFor(first);
    if (!firstExit) {
        endChild(first);
    }
    EXPECT_TRUE(mapped) << readFile(folder / "deruzev.log");
    ASSERT_TRUE(firstExit);
    EXPECT_EQ(firstExit->code, 0) << "signal " << firstExit->signal << "\n" << readFile(folder / "deruzev.log");
}

TEST(RealDisplay, ARelaunchWaitsForTheInstanceItReplaces) {
    if (::access("/usr/bin/Xvfb", X_OK) != 0 || ::access("/usr/bin/xwininfo", X_OK) != 0) {
        GTEST_SKIP() << "Xvfb and xwininfo are needed (scripts/bootstrap --tests installs them)";
    }
    duruzivoza::test::TemporaryFolder folder;
    folder.folder("home");
    ::mkdir((folder / "runtime").c_str(), 0700);
    XServer server(folder);
    ASSERT_FALSE(server.display.empty()) << readFile(folder / "xvfb.log");
    Launch launch{folder, server.display};

    const pid_t first = launch.start();
    ASSERT_GT(first, 0);
    const bool mapped = launch.waitForWindows(1);
    if (!mapped) {
        endChild(first);
    }
    ASSERT_TRUE(mapped) << readFile(folder / "deruzev.log") << readFile(folder / "xvfb.log");
    const auto startTime = deruzev::RelaunchMarker::startTimeOf(first, duruzivoza::Live::processList());
    ASSERT_TRUE(startTime);
    const deruzev::RelaunchMarker marker{first, *startTime};

    // Started the way the relauncher starts it: it neither hands "show" over
    // nor maps a window while the instance it names runs.
    const pid_t second = launch.start(false, deruzev::AppRelauncher::relaunchArguments({}, marker));
    ASSERT_GT(second, 0);
    EXPECT_FALSE(waitFor(second, std::chrono::seconds(0))) << "it waits";
    EXPECT_EQ(launch.viewableWindows().size(), 1u);
    EXPECT_FALSE(waitFor(second, std::chrono::seconds(0))) << "it still waits";

    ::kill(first, SIGTERM);
    const auto firstExit = waitFor(first);
    if (!firstExit) {
        endChild(first);
    }
    ASSERT_TRUE(firstExit);
    EXPECT_EQ(firstExit->code, 0);
    const bool secondMapped = launch.waitForWindows(1);
    if (!secondMapped) {
        endChild(second);
    }
    ASSERT_TRUE(secondMapped) << readFile(folder / "deruzev.log");

    // It is the instance now: a plain launch, and one whose marker names the
    // process that is gone, both hand "show" over and end with 0.
    for (const auto& arguments : {std::vector<std::string>{}, deruzev::AppRelauncher::relaunchArguments({}, marker)}) {
        const pid_t later = launch.start(false, arguments);
        const auto laterExit = waitFor(later);
        if (!laterExit) {
            endChild(later);
        }
        ASSERT_TRUE(laterExit);
        EXPECT_EQ(laterExit->code, 0) << readFile(folder / "deruzev.log");
    }
    EXPECT_FALSE(waitFor(second, std::chrono::seconds(0))) << "the relaunched instance still runs";
    EXPECT_EQ(launch.viewableWindows().size(), 1u);

    ::kill(second, SIGTERM);
    const auto secondExit = waitFor(second);
    if (!secondExit) {
        endChild(second);
    }
    ASSERT_TRUE(secondExit);
    EXPECT_EQ(secondExit->code, 0);
}

namespace {

// Polls `done` every 50 ms until it holds or the deadline passes.
bool waitUntil(const std::function<bool()>& done, std::chrono::seconds deadline = patience) {
    const auto end = Clock::now() + deadline;
    while (!done()) {
        if (Clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// The folders left below a cache folder.
std::size_t foldersIn(const std::filesystem::path& folder) {
    std::error_code error;
    std::size_t count = 0;
    for (auto it = std::filesystem::directory_iterator(folder, error); it != std::filesystem::directory_iterator();
         it.increment(error)) {
        ++count;
    }
    return count;
}

} // namespace

// The real program, its first scan done, cleans a cache of 40 folders for
// good (20,000 files, so the run lasts), driven from outside as a user would
// (xdotool's synthetic input on the cleanup tab and its sheet). A SIGTERM while the run removes them (what
// a logout sends) ends the program once the run has ended, every folder gone
// and logged; Ctrl+Q with the result sheet up ends it at once.
TEST(RealDisplay, NewUserAQuitDuringOrAfterACleanupEndsTheProgram) {
    if (::access("/usr/bin/Xvfb", X_OK) != 0 || ::access("/usr/bin/xwininfo", X_OK) != 0 ||
        ::access(xdotool, X_OK) != 0) {
        GTEST_SKIP() << "Xvfb, xwininfo and xdotool are needed (scripts/bootstrap --tests installs them)";
    }
    enum class Quit { signalDuringTheRun, keysOverTheResult };
    for (const auto quit : {Quit::signalDuringTheRun, Quit::keysOverTheResult}) {
        SCOPED_TRACE(quit == Quit::signalDuringTheRun ? "SIGTERM during the run" : "Ctrl+Q over the result");
        duruzivoza::test::TemporaryFolder folder;
        folder.folder("home");
        ::mkdir((folder / "runtime").c_str(), 0700);
        {
            deruzev::UserDefaults defaults(folder / "home/.config/deruzev");
            defaults.set(deruzev::FirstRunGate::key, deruzev::FirstRunGate::currentVersion);
        }
        const auto cache = folder.folder("home/.cache/oldtool");
        constexpr std::size_t folders = 40;
        for (std::size_t index = 0; index < folders; ++index) {
            for (int file = 0; file < 500; ++file) {
                folder.write("home/.cache/oldtool/d" + std::to_string(index) + "/f" + std::to_string(file), "x");
            }
        }
        // Untouched for two months, as a cache of a tool no longer used.
        const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 60);
        for (const auto& entry : std::filesystem::recursive_directory_iterator(cache)) {
            std::filesystem::last_write_time(entry.path(), old);
        }
        std::filesystem::last_write_time(cache, old);
        XServer server(folder);
        ASSERT_FALSE(server.display.empty()) << readFile(folder / "xvfb.log");
        Launch launch{folder, server.display};
        const pid_t program = launch.start();
        ASSERT_GT(program, 0);
        const bool mapped = launch.waitForWindows(1);
        const auto settings = folder / "home/.config/deruzev/settings.json";
        const bool scanned =
            mapped && waitUntil([&] { return readFile(settings).find("scan.last") != std::string::npos; },
                                std::chrono::seconds(180));
        if (!scanned) {
            endChild(program);
        }
        ASSERT_TRUE(scanned) << readFile(folder / "deruzev.log");
        const std::string window = launch.viewableWindows().front();
        // Window-relative places of the 980 by 680 window: the first group's
        // checkbox and the clean button of the cleanup tab; the sheet's
        // "Delete permanently" and "Clean Up".
        const auto click = [&](int x, int y) {
            return runXdotool(launch,
                              {"mousemove", "--window", window, std::to_string(x), std::to_string(y), "click", "1"})
                .has_value();
        };
        bool started = runXdotool(launch, {"key", "ctrl+2"}).has_value();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        started = started && click(289, 155);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        started = started && click(885, 650) && launch.waitForWindows(2, true);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        started = started && click(379, 87);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        started = started && click(727, 521) && waitUntil([&] { return foldersIn(cache) < folders; });
        if (!started) {
            endChild(program);
        }
        ASSERT_TRUE(started) << "the cleanup did not start; " << foldersIn(cache) << " folders left\n"
                             << readFile(folder / "deruzev.log");

        if (quit == Quit::signalDuringTheRun) {
            ::kill(program, SIGTERM);
        } else {
            const bool ran = waitUntil([&] { return !std::filesystem::exists(cache); }, std::chrono::seconds(180));
            std::this_thread::sleep_for(std::chrono::seconds(1));
            EXPECT_FALSE(waitFor(program, std::chrono::seconds(0))) << "the result stays up until asked";
            EXPECT_EQ(launch.viewableWindows(true).size(), 2u) << "the window and its result sheet";
            EXPECT_TRUE(ran && runXdotool(launch, {"key", "ctrl+q"}));
        }
        const auto exit = waitFor(program, std::chrono::seconds(90));
        if (!exit) {
            endChild(program);
        }
        ASSERT_TRUE(exit) << "the program did not end; " << foldersIn(cache) << " folders left\n"
                          << readFile(folder / "deruzev.log");
        EXPECT_TRUE(exit->exited && exit->code == 0) << "signal " << exit->signal;
        EXPECT_FALSE(std::filesystem::exists(cache)) << "the run was not cut short";
        EXPECT_FALSE(filesUnder(folder / "home/.local/share/com.zelbrantovik.deruzev/removals").empty())
            << "the removal was logged";
        const auto log = readFile(folder / "deruzev.log");
        EXPECT_EQ(log.find("quitting once the running cleanup has ended") != std::string::npos,
                  quit == Quit::signalDuringTheRun)
            << log;
    }
}

TEST(RelaunchMarker, IsReadBackOnlyInItsOwnForm) {
    const deruzev::RelaunchMarker marker{4242, 987654321};
    EXPECT_EQ(deruzev::RelaunchMarker::parse(marker.argument()), marker);
    for (const char* bad :
         {"--relaunched-from=", "--relaunched-from=12", "--relaunched-from=:5", "--relaunched-from=-1:5",
          "--relaunched-from=0:5", "--relaunched-from=1:x", "--relaunched-from=99999999999:1", "--other=1:2"}) {
        EXPECT_EQ(deruzev::RelaunchMarker::parse(bad), std::nullopt) << bad;
    }
    // Earlier markers are dropped; the original arguments keep their order.
    const auto arguments = deruzev::AppRelauncher::relaunchArguments({"-a", "--relaunched-from=1:2", "b"}, marker);
    EXPECT_EQ(arguments, (std::vector<std::string>{"-a", "b", marker.argument()}));
    const auto self = deruzev::RelaunchMarker::current(duruzivoza::Live::processList());
    ASSERT_TRUE(self);
    EXPECT_TRUE(self->isAlive(duruzivoza::Live::processList()));
    EXPECT_FALSE((deruzev::RelaunchMarker{self->pid, self->startTime + 1}.isAlive(duruzivoza::Live::processList())))
        << "a reused id";
}
