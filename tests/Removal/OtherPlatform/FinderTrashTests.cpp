#include "Removal/OtherPlatform/FinderTrash.h"
#include "Services/Commands/CommandError.h"
#include "TestSupport/ExpectThrows.h"
#include "TestSupport/FakeCommandRunner.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <mutex>

using namespace duruzivoza;
using duruzivoza::test::TemporaryFolder;

namespace {

namespace fs = std::filesystem;

using FakeCommands = test::FakeCommandRunner;

TEST(FinderTrash, ArgumentsAreSevenScriptLinesThenThePath) {
    auto arguments = FinderTrash::arguments("/tmp/a b");
    ASSERT_EQ(arguments.size(), 15u);
    const std::vector<std::string> expected{
        "-e",       "on run argv",
        "-e",       "set bundleAlias to (POSIX file (item 1 of argv)) as alias",
        "-e",       "with timeout of 600 seconds",
        "-e",       "tell application \"Finder\" to set movedItem to delete bundleAlias",
        "-e",       "end timeout",
        "-e",       "tell application \"Finder\" to return POSIX path of (movedItem as alias)",
        "-e",       "end run",
        "/tmp/a b",
    };
    EXPECT_EQ(arguments, expected);
}

TEST(FinderTrash, RunsTheScriptToolAndReadsTheNewPlace) {
    auto commands = std::make_shared<FakeCommands>();
    commands->output.standardOutput = "/Users/u/.Trash/a b/\n";
    FinderTrash finder(commands);
    auto location = finder.move("/Users/u/a b");
    ASSERT_TRUE(location);
    EXPECT_EQ(location->native(), "/Users/u/.Trash/a b/");
    EXPECT_EQ(location->filename(), "");
    auto runs = commands->runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].executable, fs::path("/usr/bin/osascript"));
    EXPECT_EQ(runs[0].arguments.back(), "/Users/u/a b");
}

TEST(FinderTrash, NothingPrintedMeansNoKnownPlace) {
    auto commands = std::make_shared<FakeCommands>();
    commands->output.standardOutput = " \n\t";
    EXPECT_FALSE(FinderTrash(commands).move("/x"));
    commands->output.standardOutput = "/Users/u/.Trash/\xff\n";
    auto location = FinderTrash(commands).move("/x");
    ASSERT_TRUE(location);
    EXPECT_EQ(location->native(), "/Users/u/.Trash/\xEF\xBF\xBD");
}

TEST(FinderTrash, ErrorsOfTheTool) {
    struct Case {
        std::string standardError;
        FinderTrashError expected;
    };
    const Case cases[] = {
        {"execution error: Not authorized to send Apple events to Finder. (-1743)\n", FinderTrashError::notAllowed()},
        {"execution error: User canceled. (-128)", FinderTrashError::cancelled()},
        {"  execution error: Finder got an error: AppleEvent timed out. (-600)\n",
         FinderTrashError::failed("execution error: Finder got an error: AppleEvent timed out. (-600)")},
        {"broken ()", FinderTrashError::failed("broken ()")},
        {"broken (abc)", FinderTrashError::failed("broken (abc)")},
        {"no parentheses at all", FinderTrashError::failed("no parentheses at all")},
        {"code (-128) then more", FinderTrashError::failed("code (-128) then more")},
        {"", FinderTrashError::failed("")},
    };
    for (const auto& c : cases) {
        auto commands = std::make_shared<FakeCommands>();
        commands->output.exitCode = 1;
        commands->output.standardError = c.standardError;
        test::expectThrows<FinderTrashError>(
            [&] { FinderTrash(commands).move("/x"); },
            [&](const FinderTrashError& error) { EXPECT_EQ(error, c.expected) << c.standardError; });
        EXPECT_EQ(FinderTrash::error(c.standardError), c.expected);
    }
    EXPECT_NE(FinderTrashError::failed("a"), FinderTrashError::failed("b"));
    EXPECT_NE(FinderTrashError::failed(""), FinderTrashError::cancelled());
    EXPECT_EQ(FinderTrashError::failed("boom").description(), "Finder could not move the item to the Trash: boom");
}

TEST(FinderTrash, ErrorCodes) {
    EXPECT_EQ(FinderTrash::code("x (-128)"), -128);
    EXPECT_EQ(FinderTrash::code("x (+5)"), 5);
    EXPECT_EQ(FinderTrash::code("(12)"), 12);
    EXPECT_EQ(FinderTrash::code("a (1) b (-1743)"), -1743);
    EXPECT_FALSE(FinderTrash::code("x (-)"));
    EXPECT_FALSE(FinderTrash::code("x (1 2)"));
    EXPECT_FALSE(FinderTrash::code("x 12)"));
    EXPECT_FALSE(FinderTrash::code("x (99999999999999999999)"));
    EXPECT_EQ(FinderTrash::code("x (-9223372036854775808)"), INT64_MIN);
}

TEST(FinderTrash, ALaunchErrorPassesThroughUnchanged) {
    auto commands = std::make_shared<FakeCommands>();
    commands->launchError = CommandError::launchFailed("/usr/bin/osascript", "No such file or directory");
    test::expectThrows<CommandError>([&] { FinderTrash(commands).move("/x"); },
                                     [&](const CommandError& error) { EXPECT_EQ(error, *commands->launchError); });
}

} // namespace
