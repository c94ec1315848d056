#include "Modules/Security/OtherPlatform/SystemProtectionInventory.h"
#include "Modules/Startup/StartupFixtures.h"
#include "Services/Commands/CommandRunner.h"

#include <gtest/gtest.h>

using namespace duruzivoza;
using namespace duruzivoza::test;

TEST(SystemProtectionInventory, AssessmentAnswers) {
    struct Case {
        const char* name;
        std::string out, err;
        AssessmentState expected;
    };
    const Case cases[] = {
        {"enabled", "assessments enabled\n", "", AssessmentState::enabled()},
        {"standard error, capitals", "", "Assessments ENABLED", AssessmentState::enabled()},
        {"disabled", "assessments disabled\n", "", AssessmentState::disabled()},
        {"both: enabled first", "assessments disabled assessments enabled", "", AssessmentState::enabled()},
        {"nothing", "", " \n\t", AssessmentState::unknown("The system tool gave no answer.")},
        {"other", "Something ELSE\n", "", AssessmentState::unknown("something else")},
        {"joined without separator", "assessments ", "enabled", AssessmentState::enabled()},
    };
    for (const auto& testCase : cases) {
        auto runner = std::make_shared<RecordingRunner>();
        runner->answer = exited(1, testCase.out, testCase.err);
        SystemProtectionInventory inventory(runner, "/tmp/root");
        EXPECT_EQ(inventory.assessment(), testCase.expected) << testCase.name;
        ASSERT_EQ(runner->runs.size(), 1u);
        EXPECT_EQ(runner->runs[0].executable, "/usr/sbin/spctl");
        EXPECT_EQ(runner->runs[0].arguments, std::vector<std::string>{"--status"});
    }
}

TEST(SystemProtectionInventory, MissingToolIsUnknownWithTheLaunchError) {
    // The live runner: there is no such tool on this system.
    SystemProtectionInventory inventory(CommandRunner::live(), "/");
    auto state = inventory.assessment();
    EXPECT_EQ(state.kind(), AssessmentState::Kind::unknown);
    EXPECT_NE(state.detail().find("/usr/sbin/spctl"), std::string::npos) << state.detail();
}

TEST(SystemProtectionInventory, ComponentsUnderTheSystemRoot) {
    TemporaryFolder root;
    const std::string base = "Library/Apple/System/Library/CoreServices/";
    root.write(base + "XProtect.bundle/Contents/Info.plist",
               plistDict("<key>CFBundleShortVersionString</key><string>5.0</string>"
                         "<key>CFBundleVersion</key><string>123</string>"));
    root.folder(base + "MRT.app/Contents");
    root.write(base + "XProtect.app/Contents/Info.plist", "garbage");
    auto runner = std::make_shared<RecordingRunner>();
    runner->answer = CommandError::launchFailed("/usr/sbin/spctl", "No such file or directory");
    auto report = SystemProtectionInventory(runner, root.path()).read();
    ASSERT_TRUE(report.assessment);
    EXPECT_EQ(report.assessment->kind(), AssessmentState::Kind::unknown);
    EXPECT_EQ(runner->runs.at(0).executable, "/usr/sbin/spctl");
    ASSERT_EQ(report.components.size(), 3u);
    EXPECT_EQ(report.components[0].kind, ProtectionComponent::Kind::signatures);
    EXPECT_TRUE(report.components[0].isInstalled);
    EXPECT_EQ(report.components[0].version, "5.0");
    EXPECT_TRUE(report.components[0].updatedAt.has_value());
    EXPECT_TRUE(report.components[1].isInstalled);
    EXPECT_EQ(report.components[1].version, std::nullopt);
    EXPECT_FALSE(report.components[2].isInstalled);
    EXPECT_EQ(report.components[2].updatedAt, std::nullopt);
    EXPECT_EQ(protectionComponentKind("removalTool"), ProtectionComponent::Kind::removalTool);
    EXPECT_EQ(protectionComponentKind("mrt"), std::nullopt);
}

TEST(SystemProtectionInventory, VersionCases) {
    TemporaryFolder folder;
    struct Case {
        std::string pairs;
        std::optional<std::string> version;
    };
    const Case cases[] = {
        {"<key>CFBundleShortVersionString</key><string>5.0</string><key>CFBundleVersion</key><string>123</string>",
         "5.0"},
        {"<key>CFBundleVersion</key><string>123</string>", "123"},
        {"<key>CFBundleShortVersionString</key><string></string><key>CFBundleVersion</key><string>123</string>",
         std::nullopt},
        {"<key>CFBundleShortVersionString</key><real>5.0</real><key>CFBundleVersion</key><string>123</string>", "123"},
        {"", std::nullopt},
    };
    int index = 0;
    for (const auto& testCase : cases) {
        auto file = folder.write("Info" + std::to_string(index++) + ".plist", plistDict(testCase.pairs));
        EXPECT_EQ(SystemProtectionInventory::version(file), testCase.version) << testCase.pairs;
    }
    EXPECT_EQ(SystemProtectionInventory::version(folder.write("array.plist", plist("<array/>"))), std::nullopt);
    EXPECT_EQ(SystemProtectionInventory::version(folder / "absent.plist"), std::nullopt);
}
