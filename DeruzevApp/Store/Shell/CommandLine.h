#pragma once

#include <string>
#include <vector>

namespace deruzev {

// What the program is asked on its command line, read before anything else
// happens: no display is needed, no lock is taken, nothing is written.
//
// Besides its own options the program takes Qt's standard ones (-platform,
// -display, -style, -reverse …, with one dash or two), which Qt reads
// itself. Anything else starting with a dash, and any word that is no
// option's value, makes the line invalid.
struct CommandLine {
    enum class Action {
        run,     // start the program
        help,    // print the usage and end
        version, // print the version and end
        invalid, // print the problem and the usage to standard error, end with 2
    };

    static constexpr const char* backgroundOption = "--background";
    static constexpr int usageExitCode = 2;

    Action action = Action::run;
    // Start with the tray icon and the background watch only, without
    // opening the main window (how opening at login starts the program).
    bool inBackground = false;
    // What made the line invalid, one short English phrase.
    std::string problem;

    // `arguments` are the program's arguments without the program itself.
    // --help (or -h) and --version win over whatever else stands there.
    static CommandLine parse(const std::vector<std::string>& arguments);

    // The usage text, naming the program as `program` (its file name).
    static std::string usage(const std::string& program);
};

} // namespace deruzev
