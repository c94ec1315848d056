// The real program on a private X server without a window manager, D-Bus or
// tray. The test ends only the processes it started, by pid.
#include "DeruzevApp/Interface/RealDisplay.h"
#include "Interface/Shell/AppVersion.h"
#include "Live/Live.h"
#include "Store/Shell/Relauncher.h"

#include <gtest/gtest.h>

#include <algorithm>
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
