#include "Modules/BrowserPrivacy/RunningApplications.h"
#include "Modules/Memory/RunningPrograms.h"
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
    RunningProcess ownHidden(42, "helper", "", {}, 0, true, false, 1);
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
