#include "Store/Shell/CommandLine.h"
#include "Store/Shell/Relauncher.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace deruzev {
namespace {

using Action = CommandLine::Action;

TEST(CommandLine, NewUserOptionsAreReadAndAnythingElseIsAnError) {
    struct Case {
        std::vector<std::string> arguments;
        Action action;
        bool inBackground;
        std::string problem;
    };
    const Case cases[] = {
        {{}, Action::run, false, ""},
        {{"--help"}, Action::help, false, ""},
        {{"-h"}, Action::help, false, ""},
        {{"--version"}, Action::version, false, ""},
        {{"--background"}, Action::run, true, ""},
        // Help and the version answer whatever else stands there; the first asked wins.
        {{"--bogus", "--help"}, Action::help, false, "unknown option --bogus"},
        {{"--version", "--help"}, Action::version, false, ""},
        {{"--help", "--version"}, Action::help, false, ""},
        {{"--bogus"}, Action::invalid, false, "unknown option --bogus"},
        {{"-x", "--other"}, Action::invalid, false, "unknown option -x"},
        {{"--backgrounds"}, Action::invalid, false, "unknown option --backgrounds"},
        {{"file.txt"}, Action::invalid, false, "unexpected argument file.txt"},
        {{"-"}, Action::invalid, false, "unexpected argument -"},
        // Qt's own options, with their values, one dash or two.
        {{"-platform", "offscreen", "--background"}, Action::run, true, ""},
        {{"--platform", "xcb", "-display", ":5", "-reverse", "-style=fusion", "-qwindowgeometry", "800x600"},
         Action::run,
         false,
         ""},
        {{"-platform"}, Action::invalid, false, "option -platform needs a value"},
        // What a relaunch adds.
        {{"--relaunched-from=12:34"}, Action::run, false, ""},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const auto& argument : c.arguments) {
            shown += argument + " ";
        }
        SCOPED_TRACE(shown);
        const auto line = CommandLine::parse(c.arguments);
        EXPECT_EQ(line.action, c.action);
        EXPECT_EQ(line.inBackground, c.inBackground);
        EXPECT_EQ(line.problem, c.problem);
    }
}

TEST(CommandLine, NewUserTheUsageNamesTheProgramAndEveryOption) {
    const auto usage = CommandLine::usage("deruzev");
    EXPECT_TRUE(usage.starts_with("Usage: deruzev [--background]\n")) << usage;
    for (const char* option : {"--background", "--help", "-h", "--version", "-platform"}) {
        EXPECT_NE(usage.find(option), std::string::npos) << option;
    }
    EXPECT_TRUE(usage.ends_with("\n"));
    EXPECT_TRUE(CommandLine::usage("").starts_with("Usage: Deruzev "));
}

TEST(CommandLine, NewUserARelaunchOpensTheWindowEvenAfterAStartInTheBackground) {
    const RelaunchMarker marker{42, 7};
    EXPECT_EQ(AppRelauncher::relaunchArguments({"--background", "-platform", "xcb", "--relaunched-from=1:2"}, marker),
              (std::vector<std::string>{"-platform", "xcb", marker.argument()}));
}

// The successor is started only with a marker naming this process, which the
// relauncher's parts read; without one nothing starts and the failure is told.
TEST(CommandLine, NewUserARelaunchNamesThisProcessThroughItsParts) {
    struct Case {
        const char* name;
        std::function<std::optional<RelaunchMarker>()> self;
        bool starts;
    };
    const Case cases[] = {
        {"a marker",
         [] {
             return std::optional(RelaunchMarker{42, 7});
         },
         true},
        {"a process that cannot be read", [] { return std::optional<RelaunchMarker>(); }, false},
        {"no reader", nullptr, false},
    };
    for (const auto& row : cases) {
        std::vector<std::vector<std::string>> started;
        int quits = 0;
        std::vector<std::string> failures;
        AppRelauncher::Parts parts;
        parts.program = "/opt/deruzev/bin/Deruzev";
        parts.arguments = {"--keep"};
        parts.start = [&](const std::filesystem::path&, const std::vector<std::string>& arguments) {
            started.push_back(arguments);
            return std::optional<std::string>();
        };
        parts.quit = [&] { ++quits; };
        parts.self = row.self;
        AppRelauncher(parts).relaunch([&](const std::string& error) { failures.push_back(error); });
        if (row.starts) {
            EXPECT_EQ(started, (std::vector<std::vector<std::string>>{{"--keep", "--relaunched-from=42:7"}}))
                << row.name;
            EXPECT_EQ(quits, 1) << row.name;
            EXPECT_TRUE(failures.empty()) << row.name;
        } else {
            EXPECT_TRUE(started.empty()) << row.name;
            EXPECT_EQ(quits, 0) << row.name;
            EXPECT_EQ(failures, std::vector<std::string>{"this process cannot be named to its successor"}) << row.name;
        }
    }
}

} // namespace
} // namespace deruzev
