#include "Services/Processes/RunningPrograms.h"
#include "Services/RunningApplications/RunningApplications.h"
#include "TestSupport/FakeProcfs.h"

#include <gtest/gtest.h>

using namespace duruzivoza;
using duruzivoza::test::FakeProcess;
using duruzivoza::test::FakeProcfs;

TEST(RunningApplications, MatchesExecutablesInsideTheBundleOnly) {
    FakeProcfs procfs;
    procfs.add(FakeProcess(10).withExecutable("/Applications/Foo.appex/Contents/MacOS/Foo"));
    // The command name says Foo, but the executable could not be read.
    procfs.add(FakeProcess(11).withCommand("Foo"));
    RunningApplications applications(procfs.list());

    EXPECT_FALSE(applications.isRunning("/Applications/Foo.app"));
    EXPECT_EQ(applications.status("/Applications/Foo.app"), RunningStatus::notRunning());
    EXPECT_TRUE(applications.isRunning("/Applications/Foo.appex"));

    procfs.add(FakeProcess(12).withExecutable("/Applications/Foo.app/Contents/MacOS/Foo"));
    EXPECT_TRUE(applications.isRunning("/Applications/Foo.app"));
    EXPECT_TRUE(applications.isRunning("/Applications/Foo.app/"));
    EXPECT_EQ(applications.status("/Applications/Foo.app"), RunningStatus::running("Foo"));
    // Plain text: a bundle reached through another spelling is not resolved.
    EXPECT_FALSE(applications.isRunning("/Applications/./Foo.app"));
}

TEST(RunningApplications, AnUnreadableTableIsNotRunningButItsStatusIsUnknown) {
    FakeProcfs procfs;
    RunningApplications unreadable(ProcessList(procfs.root() / "missing", std::make_shared<test::FakeProcessProbe>()));
    EXPECT_FALSE(unreadable.isRunning("/Applications/Foo.app"));
    EXPECT_EQ(unreadable.status("/Applications/Foo.app"), RunningStatus::unknown());

    RunningProcess hidden(40, "daemon", "", {}, 0, false, false, 1);
    hidden.executableUnreadable = true;
    RunningProcess foo(41, "Foo", "/Applications/Foo.app/Contents/MacOS/Foo", {}, 0, true, false, 1);
    EXPECT_FALSE(RunningApplications::isRunning("/Applications/Bar.app", {foo, hidden}));
    // An unreadable process by another name is not the program.
    EXPECT_EQ(RunningApplications::status("/Applications/Bar.app", {foo, hidden}), RunningStatus::notRunning());
    hidden.name = "Bar";
    EXPECT_EQ(RunningApplications::status("/Applications/Bar.app", {foo, hidden}), RunningStatus::unknown());
    EXPECT_EQ(RunningApplications::status("/Applications/Foo.app", {foo, hidden}), RunningStatus::running("Foo"));
    EXPECT_EQ(RunningApplications::status("/Applications/Bar.app", {foo}), RunningStatus::notRunning());
}

TEST(RunningApplications, OnlyTheCurrentUsersProcessesCount) {
    FakeProcfs procfs;
    procfs.probe().user = 1000;
    // Another user's copy of the application does not matter.
    procfs.add(FakeProcess(20).withUser(1001).withExecutable("/Applications/Foo.app/Contents/MacOS/Foo"));
    // A process whose owner cannot be read is taken as the user's own.
    procfs.add(FakeProcess(22).withExecutable("/usr/lib/bar/bar"));
    RunningApplications applications(procfs.list());

    EXPECT_FALSE(applications.isRunning("/Applications/Foo.app"));
    EXPECT_EQ(applications.status("/Applications/Foo.app"), RunningStatus::notRunning());
    // A program that is not a bundle matches its own path too.
    EXPECT_TRUE(applications.isRunning("/usr/lib/bar/bar"));
    EXPECT_EQ(applications.status("/usr/lib/bar"), RunningStatus::running("bar"));

    procfs.add(FakeProcess(24).withUser(1000).withExecutable("/Applications/Foo.app/Contents/MacOS/Foo"));
    EXPECT_TRUE(applications.isRunning("/Applications/Foo.app"));
    EXPECT_EQ(applications.status("/Applications/Foo.app"), RunningStatus::running("Foo"));
}

TEST(RunningApplications, AnotherUsersUnreadableProcessDoesNotMakeTheAnswerUnknown) {
    RunningProcess othersHidden(40, "daemon", "", {}, 0, false, false, 1);
    othersHidden.executableUnreadable = true;
    othersHidden.ownedByAnotherUser = true;
    RunningProcess othersFoo(41, "Foo", "/Applications/Foo.app/Contents/MacOS/Foo", {}, 0, false, false, 1);
    othersFoo.ownedByAnotherUser = true;
    RunningProcess ownHidden(42, "Foo", "", {}, 0, true, false, 1);
    ownHidden.executableUnreadable = true;

    EXPECT_EQ(RunningApplications::status("/Applications/Foo.app", {othersHidden, othersFoo}),
              RunningStatus::notRunning());
    EXPECT_FALSE(RunningApplications::isRunning("/Applications/Foo.app", {othersHidden, othersFoo}));
    EXPECT_EQ(RunningApplications::status("/Applications/Foo.app", {othersHidden, ownHidden}),
              RunningStatus::unknown());

    EXPECT_TRUE(RunningPrograms::processes("/Applications/Foo.app", {othersFoo}).empty());
    EXPECT_EQ(RunningPrograms::status("/Applications/Foo.app", {othersHidden, othersFoo}), RunningStatus::notRunning());
    EXPECT_EQ(RunningPrograms::status("/Applications/Foo.app", {othersHidden, ownHidden}), RunningStatus::unknown());
}

TEST(RunningApplications, TheSnapshotMarksOtherUsersProcesses) {
    FakeProcfs procfs;
    procfs.probe().user = 1000;
    procfs.add(FakeProcess(30).withUser(1000).withExecutable("/bin/own"));
    procfs.add(FakeProcess(31).withUser(0).withExecutable("/bin/root"));
    procfs.add(FakeProcess(32).withExecutable("/bin/unknown"));
    auto snapshot = procfs.list().snapshot();
    ASSERT_EQ(snapshot.size(), 3u);
    EXPECT_FALSE(snapshot[0].ownedByAnotherUser);
    EXPECT_TRUE(snapshot[1].ownedByAnotherUser);
    EXPECT_FALSE(snapshot[2].ownedByAnotherUser);
}

// A desktop session keeps processes of the user whose executable cannot be
// read (an agent that made itself undumpable): they say nothing about a
// browser by another name, which counts as closed. One by the browser's own
// name (the kernel keeps 15 bytes of it) leaves the answer open.
TEST(RunningApplications, TheUsersUndumpableAgentsDoNotKeepABrowserRunning) {
    RunningProcess agent(50, "ssh-agent", "", {}, 0, true, false, 1);
    agent.executableUnreadable = true;
    RunningProcess shell(51, "bash", "/usr/bin/bash", {}, 0, true, false, 1);
    struct Case {
        const char* program;
        const char* hiddenName;
        RunningStatus expected;
    };
    const Case cases[] = {
        {"/usr/lib/chromium", "ssh-agent", RunningStatus::notRunning()},
        {"/usr/lib/chromium", "chromium", RunningStatus::unknown()},
        {"/opt/google/chrome/", "chrome", RunningStatus::unknown()},
        {"/opt/brave.com/brave", "chrome", RunningStatus::notRunning()},
        {"/Applications/Google Chrome.app", "Google Chrome", RunningStatus::unknown()},
        {"/usr/lib/firefox-esr-nightly-x", "firefox-esr-nig", RunningStatus::unknown()},
    };
    for (const auto& c : cases) {
        agent.name = c.hiddenName;
        EXPECT_EQ(RunningApplications::status(c.program, {shell, agent}), c.expected)
            << c.program << " " << c.hiddenName;
    }
    RunningProcess chromium(52, "chromium", "/usr/lib/chromium/chromium", {}, 0, true, false, 1);
    agent.name = "ssh-agent";
    EXPECT_EQ(RunningApplications::status("/usr/lib/chromium", {shell, agent, chromium}),
              RunningStatus::running("chromium"));
}
