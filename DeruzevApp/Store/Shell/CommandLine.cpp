#include "Store/Shell/CommandLine.h"

#include "Store/Shell/Relauncher.h"

#include <array>
#include <string_view>

namespace deruzev {
namespace {

// Qt's standard options (QGuiApplication, QApplication and the X11 and
// Wayland platforms) that take the next argument as their value.
constexpr std::array<std::string_view, 15> qtValueOptions{
    "platform",   "platformpluginpath", "platformtheme", "plugin",  "qwindowgeometry", "geometry", "qwindowtitle",
    "title",      "qwindowicon",        "icon",          "session", "display",         "name",     "style",
    "stylesheet",
};
// Those that stand alone.
constexpr std::array<std::string_view, 6> qtFlagOptions{"reverse", "sync",        "nograb",
                                                        "dograb",  "widgetcount", "testability"};
// Those written with their value after "=".
constexpr std::array<std::string_view, 3> qtJoinedOptions{"style=", "stylesheet=", "qmljsdebugger="};

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& list, std::string_view word) {
    for (auto entry : list) {
        if (entry == word) {
            return true;
        }
    }
    return false;
}

template <std::size_t N>
bool startsWithAny(const std::array<std::string_view, N>& list, std::string_view word) {
    for (auto entry : list) {
        if (word.starts_with(entry)) {
            return true;
        }
    }
    return false;
}

} // namespace

CommandLine CommandLine::parse(const std::vector<std::string>& arguments) {
    CommandLine line;
    bool answered = false; // --help or --version seen
    for (std::size_t index = 0; index < arguments.size(); ++index) {
        const std::string_view argument = arguments[index];
        if (argument == "--help" || argument == "-h") {
            if (!answered) {
                line.action = Action::help;
                answered = true;
            }
            continue;
        }
        if (argument == "--version") {
            if (!answered) {
                line.action = Action::version;
                answered = true;
            }
            continue;
        }
        if (argument == backgroundOption) {
            line.inBackground = true;
            continue;
        }
        if (argument.starts_with(AppRelauncher::markerPrefix)) {
            continue;
        }
        if (!argument.starts_with("-") || argument == "-" || argument == "--") {
            if (line.problem.empty()) {
                line.problem = "unexpected argument " + std::string(argument);
            }
            continue;
        }
        // Qt's options, with one dash or two.
        std::string_view name = argument.substr(argument.starts_with("--") ? 2 : 1);
        if (contains(qtFlagOptions, name) || startsWithAny(qtJoinedOptions, name)) {
            continue;
        }
        if (contains(qtValueOptions, name)) {
            if (index + 1 < arguments.size()) {
                ++index;
            } else if (line.problem.empty()) {
                line.problem = "option " + std::string(argument) + " needs a value";
            }
            continue;
        }
        if (line.problem.empty()) {
            line.problem = "unknown option " + std::string(argument);
        }
    }
    if (!answered && !line.problem.empty()) {
        line.action = Action::invalid;
    }
    return line;
}

std::string CommandLine::usage(const std::string& program) {
    const std::string name = program.empty() ? "Deruzev" : program;
    return "Usage: " + name + " [--background]\n" +                                             //
           "       " + name + " --help | --version\n" +                                         //
           "\n"                                                                                 //
           "Finds space that can be reclaimed and items that deserve attention, and removes\n"  //
           "only what you have reviewed. Without options it opens its window; a second start\n" //
           "brings the running one's window forward.\n"                                         //
           "\n"                                                                                 //
           "Options:\n"                                                                         //
           "  --background  start with the tray icon and the background watch only, without\n"  //
           "                opening the window (the way opening at login starts it)\n"          //
           "  -h, --help    show this help and end\n"                                           //
           "  --version     show the version and end\n"                                         //
           "\n"                                                                                 //
           "Qt's standard options (-platform, -display, -style, -reverse …) are taken as well.\n";
}

} // namespace deruzev
