#include "Store/Shell/CommandLine.h"
#include "Store/Shell/Relauncher.h"

#include <gtest/gtest.h>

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

} // namespace
} // namespace deruzev
