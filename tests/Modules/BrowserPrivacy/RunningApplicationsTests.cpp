#include "Modules/BrowserPrivacy/RunningApplications.h"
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
