#include "Modules/Startup/StartupFixtures.h"
#include "Services/Commands/CommandRunner.h"
#include "Services/StartupReaders/OtherPlatform/LaunchdStartupSwitch.h"

#include <gtest/gtest.h>

using namespace duruzivoza;
using namespace duruzivoza::test;

namespace {

DisabledJobList listWith(std::optional<bool> entry) {
    DisabledJobList list;
    list.entries[StartupScope::user] = {};
    if (entry) {
        list.entries[StartupScope::user]["com.example.agent"] = *entry;
    }
    return list;
}

// Answers the given lists in turn, the last one from then on.
struct ScriptedLists {
    std::vector<DisabledJobList> lists;
    std::shared_ptr<int> reads = std::make_shared<int>(0);
    LaunchdStartupSwitch::ListReader reader() const {
        return [lists = lists, reads = reads] {
            auto index = static_cast<std::size_t>(std::min<int>(*reads, static_cast<int>(lists.size()) - 1));
            ++*reads;
            return lists[index];
        };
    }
};

struct Fixture {
    std::shared_ptr<RecordingRunner> runner = std::make_shared<RecordingRunner>();
    std::shared_ptr<int> sleeps = std::make_shared<int>(0);
    LaunchdStartupSwitch::Sleeper sleeper() const {
        return [sleeps = sleeps](std::chrono::duration<double>) { ++*sleeps; };
    }
    LaunchdStartupSwitch make(const ScriptedLists& lists, int attempts = 20) const {
        return LaunchdStartupSwitch(runner, 501, lists.reader(), attempts, std::chrono::milliseconds(100), sleeper());
    }
};

} // namespace

TEST(LaunchdStartupSwitchTests, Targets) {
    EXPECT_EQ(LaunchdStartupSwitch::target(StartupScope::system, 501), "system");
    EXPECT_EQ(LaunchdStartupSwitch::target(StartupScope::system, 0), "system");
    EXPECT_EQ(LaunchdStartupSwitch::target(StartupScope::user, 0), "gui/0");
    EXPECT_EQ(LaunchdStartupSwitch::target(StartupScope::user, 501), "gui/501");
    EXPECT_EQ(LaunchdStartupSwitch::target(StartupScope::user, 4294967295u), "gui/4294967295");
}

TEST(LaunchdStartupSwitchTests, RunsLaunchctlForTheUsersTarget) {
    Fixture fixture;
    ScriptedLists lists{{listWith(true)}};
    EXPECT_EQ(fixture.make(lists).setOn(false, "com.example.agent", StartupScope::user), StartupSwitchState::disabled);
    ASSERT_EQ(fixture.runner->runs.size(), 1u);
    EXPECT_EQ(fixture.runner->runs[0].executable, "/bin/launchctl");
    EXPECT_EQ(fixture.runner->runs[0].arguments, (std::vector<std::string>{"disable", "gui/501/com.example.agent"}));
    EXPECT_EQ(*fixture.sleeps, 0);
    EXPECT_EQ(*lists.reads, 1);
}

TEST(LaunchdStartupSwitchTests, SystemJobsAreRefusedWithoutRunningAnything) {
    Fixture fixture;
    ScriptedLists lists{{listWith(true)}};
    try {
        fixture.make(lists).setOn(true, "com.example.daemon", StartupScope::system);
        FAIL() << "no error";
    } catch (const StartupSwitchError& error) {
        EXPECT_EQ(error, StartupSwitchError::administratorRequired());
    }
    EXPECT_TRUE(fixture.runner->runs.empty());
    EXPECT_EQ(*lists.reads, 0);
}

TEST(LaunchdStartupSwitchTests, AFailedCommandNamesProgramStatusAndMessage) {
    Fixture fixture;
    fixture.runner->answer = exited(1, "", "Could not find service\n");
    ScriptedLists lists{{listWith(true)}};
    try {
        fixture.make(lists).setOn(false, "com.example.agent", StartupScope::user);
        FAIL() << "no error";
    } catch (const StartupSwitchError& error) {
        EXPECT_EQ(error.kind(), StartupSwitchError::Kind::commandFailed);
        EXPECT_EQ(error.reason(), CommandError::failed("/bin/launchctl", 1, "Could not find service\n").description());
        EXPECT_NE(error.reason().find("/bin/launchctl"), std::string::npos);
        EXPECT_NE(error.reason().find("1"), std::string::npos);
        EXPECT_NE(error.reason().find("Could not find service"), std::string::npos);
    }
    EXPECT_EQ(*lists.reads, 0);
}

TEST(LaunchdStartupSwitchTests, ALaunchErrorComesBackUnchanged) {
    Fixture fixture;
    auto launch = CommandError::launchFailed("/bin/launchctl", "No such file or directory");
    fixture.runner->answer = launch;
    ScriptedLists lists{{listWith(true)}};
    try {
        fixture.make(lists).setOn(false, "com.example.agent", StartupScope::user);
        FAIL() << "no error";
    } catch (const CommandError& error) {
        EXPECT_EQ(error, launch);
    }
}

TEST(LaunchdStartupSwitchTests, WaitsForTheListToShowTheChange) {
    Fixture fixture;
    ScriptedLists lists{{listWith(std::nullopt), listWith(std::nullopt), listWith(true)}};
    EXPECT_EQ(fixture.make(lists).setOn(false, "com.example.agent", StartupScope::user), StartupSwitchState::disabled);
    EXPECT_EQ(*lists.reads, 3);
    EXPECT_EQ(*fixture.sleeps, 2);
}

TEST(LaunchdStartupSwitchTests, GivesUpAfterTheLastAttempt) {
    struct Case {
        int attempts;
        int reads;
    };
    for (auto c : {Case{1, 1}, Case{0, 1}, Case{-3, 1}, Case{4, 4}}) {
        Fixture fixture;
        ScriptedLists lists{{listWith(false)}};
        try {
            fixture.make(lists, c.attempts).setOn(false, "com.example.agent", StartupScope::user);
            ADD_FAILURE() << "no error for " << c.attempts;
        } catch (const StartupSwitchError& error) {
            EXPECT_EQ(error, StartupSwitchError::notApplied(StartupSwitchState::disabled, StartupSwitchState::enabled));
        }
        EXPECT_EQ(*lists.reads, c.reads) << c.attempts;
        EXPECT_EQ(*fixture.sleeps, c.reads - 1) << c.attempts;
    }
}

TEST(LaunchdStartupSwitchTests, SwitchingOnIsReachedWhenTheOverrideIsGone) {
    Fixture fixture;
    ScriptedLists lists{{listWith(std::nullopt)}};
    EXPECT_EQ(fixture.make(lists).setOn(true, "com.example.agent", StartupScope::user), StartupSwitchState::unrecorded);
    EXPECT_EQ(fixture.runner->runs[0].arguments[0], "enable");
    EXPECT_EQ(*fixture.sleeps, 0);

    // Switching off still needs the recorded true.
    Fixture off;
    ScriptedLists unchanged{{listWith(std::nullopt)}};
    EXPECT_THROW(off.make(unchanged, 3).setOn(false, "com.example.agent", StartupScope::user), StartupSwitchError);
}

TEST(LaunchdStartupSwitchTests, DefaultReaderReadsTheSwitchsOwnUserUnderTheRoot) {
    TemporaryFolder root;
    root.write("var/db/com.apple.xpc.launchd/disabled.4242.plist", plistDict("<key>com.example.agent</key><true/>"));
    auto runner = std::make_shared<RecordingRunner>();
    LaunchdStartupSwitch onOff(
        runner, 4242, {}, 1, std::chrono::milliseconds(0), [](auto) {}, root.path());
    EXPECT_EQ(onOff.setOn(false, "com.example.agent", StartupScope::user), StartupSwitchState::disabled);
}

TEST(LaunchdStartupSwitchTests, LiveHereTheLaunchErrorComesBackAndNothingChanges) {
    TemporaryFolder root;
    auto file = root.write("var/db/com.apple.xpc.launchd/disabled.501.plist", plistDict("<key>a</key><true/>"));
    LaunchdStartupSwitch live(CommandRunner::live(), 501, {}, 20, std::chrono::milliseconds(100), {}, root.path());
    try {
        live.setOn(false, "com.example.agent", StartupScope::user);
        FAIL() << "launchctl ran";
    } catch (const CommandError& error) {
        EXPECT_TRUE(error.isLaunchFailure());
        EXPECT_EQ(error.executable(), "/bin/launchctl");
    }
    EXPECT_EQ(std::filesystem::directory_iterator(file.parent_path())->path(), file);
    EXPECT_EQ(std::filesystem::file_size(file), plistDict("<key>a</key><true/>").size());
}
