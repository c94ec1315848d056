#include "Model/CallTarget.h"
#include "Model/RemovalMethod.h"
#include "Model/RemovalPreference.h"
#include "Model/StartupScope.h"

#include <gtest/gtest.h>

using namespace duruzivoza;

TEST(RemovalCommand, LabelJoinsFileNameAndArgumentsUnquoted) {
    EXPECT_EQ((RemovalCommand{"/usr/bin/xcrun", {"a", "b c"}}).label(), "xcrun a b c");
    EXPECT_EQ((RemovalCommand{"/usr/bin/xcrun", {}}).label(), "xcrun");
    EXPECT_EQ((RemovalCommand{"/usr/bin/tool", {""}}).label(), "tool ");
}

TEST(RemovalCall, LabelOfEachCase) {
    RemovalCall docker(DockerCall{DockerCall::Verb::post, "/build/prune", "POST /build/prune"});
    RemovalCall command(RemovalCommand{"/usr/bin/simctl", {"delete", "unavailable"}});
    EXPECT_EQ(docker.label(), "POST /build/prune");
    EXPECT_EQ(command.label(), "simctl delete unavailable");
    EXPECT_NE(docker, command);
}

TEST(RemovalMethod, EqualityBySameCaseAndPayload) {
    const auto volumeCall = DockerCall{DockerCall::Verb::delete_, "/volumes/data", "DELETE /volumes/data"};
    const auto target = CallTarget{RemovalCall(volumeCall), "data", 4096, {}};
    struct Case {
        const char* name;
        RemovalMethod left;
        RemovalMethod right;
        bool equal;
    };
    const Case cases[] = {
        {"signals with different start times", RemovalMethod::signal(42, 100050), RemovalMethod::signal(42, 100025),
         false},
        {"same signal", RemovalMethod::signal(42, 100050), RemovalMethod::signal(42, 100050), true},
        {"signals with different pids", RemovalMethod::signal(42, 100), RemovalMethod::signal(43, 100), false},
        {"trash and permanent", RemovalMethod::trash(), RemovalMethod::permanent(), false},
        {"trash and finder trash", RemovalMethod::trash(), RemovalMethod::finderTrash(), false},
        {"trash", RemovalMethod::trash(), RemovalMethod::trash(), true},
        {"by preference and trash", RemovalMethod::byPreference(), RemovalMethod::trash(), false},
        {"by preference and permanent", RemovalMethod::byPreference(), RemovalMethod::permanent(), false},
        {"by preference", RemovalMethod::byPreference(), RemovalMethod::byPreference(), true},
        {"commands with different arguments", RemovalMethod::command({"/bin/tool", {"a"}}),
         RemovalMethod::command({"/bin/tool", {"A"}}), false},
        {"docker calls with different labels", RemovalMethod::docker(volumeCall),
         RemovalMethod::docker(DockerCall{volumeCall.verb, volumeCall.path, "other"}), false},
        {"reasons differing in case", RemovalMethod::notRemovable("In use"), RemovalMethod::notRemovable("in use"),
         false},
        {"startup switches differing in state",
         RemovalMethod::startupSwitch("com.example.job", StartupScope::user, true),
         RemovalMethod::startupSwitch("com.example.job", StartupScope::user, false), false},
        {"startup switches differing in domain",
         RemovalMethod::startupSwitch("com.example.job", StartupScope::user, true),
         RemovalMethod::startupSwitch("com.example.job", StartupScope::system, true), false},
        {"same calls", RemovalMethod::calls({target}), RemovalMethod::calls({target}), true},
        {"calls differing in an estimate", RemovalMethod::calls({target}),
         RemovalMethod::calls({CallTarget{RemovalCall(volumeCall), "data", std::nullopt, {}}}), false},
        {"calls and empty calls", RemovalMethod::calls({target}), RemovalMethod::calls({}), false},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(testCase.left == testCase.right, testCase.equal) << testCase.name;
    }
}

TEST(RemovalMethod, KindsFollowTheCaseOrder) {
    EXPECT_EQ(RemovalMethod::command({"/bin/true", {}}).kind(), RemovalMethod::Kind::command);
    EXPECT_EQ(RemovalMethod::docker({}).kind(), RemovalMethod::Kind::docker);
    EXPECT_EQ(RemovalMethod::calls({}).kind(), RemovalMethod::Kind::calls);
    EXPECT_EQ(RemovalMethod::signal(1, 0).kind(), RemovalMethod::Kind::signal);
    EXPECT_EQ(RemovalMethod::startupSwitch("x", StartupScope::user, true).kind(), RemovalMethod::Kind::startupSwitch);
    EXPECT_EQ(RemovalMethod::notRemovable("x").kind(), RemovalMethod::Kind::notRemovable);
    EXPECT_EQ(RemovalMethod::trash().kind(), RemovalMethod::Kind::trash);
    EXPECT_EQ(RemovalMethod::permanent().kind(), RemovalMethod::Kind::permanent);
    EXPECT_EQ(RemovalMethod::finderTrash().kind(), RemovalMethod::Kind::finderTrash);
    EXPECT_EQ(RemovalMethod::byPreference().kind(), RemovalMethod::Kind::byPreference);
    // The newest case comes last, after every earlier one.
    EXPECT_EQ(static_cast<int>(RemovalMethod::Kind::byPreference), 9);
    // Nobody stated a method: nothing is removed.
    EXPECT_EQ(RemovalMethod().kind(), RemovalMethod::Kind::notRemovable);
}

TEST(RemovalMethod, NotRemovableReason) {
    EXPECT_EQ(RemovalMethod::notRemovable("Used by the system").notRemovableReason(), "Used by the system");
    EXPECT_EQ(RemovalMethod::trash().notRemovableReason(), std::nullopt);
    // An empty list of calls is a valid method.
    const auto emptyCalls = RemovalMethod::calls({});
    const auto* calls = emptyCalls.get<RemovalMethod::Calls>();
    ASSERT_NE(calls, nullptr);
    EXPECT_TRUE(calls->targets.empty());
    EXPECT_EQ(emptyCalls.get<RemovalMethod::Trash>(), nullptr);
}

TEST(RemovalPreference, MethodAndReversibility) {
    EXPECT_EQ(method(RemovalPreference::trash), RemovalMethod::trash());
    EXPECT_EQ(method(RemovalPreference::permanent), RemovalMethod::permanent());
    EXPECT_EQ(reversibility(RemovalPreference::trash), Reversibility::trash);
    EXPECT_EQ(reversibility(RemovalPreference::permanent), Reversibility::none);
    EXPECT_EQ(fromRawValue<RemovalPreference>("Trash"), std::nullopt);
}

TEST(StartupScope, OnlyTheSystemsNeedsAnAdministrator) {
    EXPECT_TRUE(requiresAdministrator(StartupScope::system));
    EXPECT_FALSE(requiresAdministrator(StartupScope::user));
}
