// Only the application's composition chooses the live machine: the program's
// main.cpp, DeruzevApp.cpp, AppComposition.cpp and SceneComposition.cpp, and
// the screens program's
// own main file. Everything else under DeruzevApp/ takes its timers, file
// reveal, readers and other live parts as parameters; a call of a type's
// `live()` factory anywhere else is named with its file and line. A type may
// define its own factory where it is defined: a definition is no call.
#include "Layering/SourceIncludes.h"
#include "TestPaths.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace duruzivoza {
namespace {

namespace fs = std::filesystem;

// The files that choose the live parts, relative to DeruzevApp/.
const std::set<std::string>& compositionFiles() {
    static const std::set<std::string> files{"main.cpp", "DeruzevApp.cpp", "AppComposition.cpp", "SceneComposition.cpp",
                                             "Screens/DeruzevScreens.cpp"};
    return files;
}

struct LiveCall {
    std::string file;  // relative to the root
    std::string where; // "file:line: calls Type::live(), ..."
};

// Whether the `live(` at `at` of `line` begins a definition of the type's own
// factory: a line at the left margin whose text before the name is a return
// type (no assignment, call or return before it).
bool definesFactory(const std::string& line, std::size_t nameStart) {
    if (line.empty() || line[0] == ' ' || line[0] == '\t') {
        return false;
    }
    const auto before = line.substr(0, nameStart);
    if (before.find_first_of("=({") != std::string::npos || before.starts_with("return")) {
        return false;
    }
    return !before.empty() && (before.back() == ' ' || before.back() == '&' || before.back() == '*');
}

// Every call of a `live()` factory in the sources under `root` outside the
// composition, in path order.
std::vector<LiveCall> liveCalls(const fs::path& root) {
    static const std::regex call(R"re(((?:[A-Za-z_]\w*::)*[A-Z]\w*)::live\s*\()re");
    std::vector<LiveCall> found;
    for (const auto& path : test::sourcePaths(root)) {
        auto file = path.lexically_relative(root).generic_string();
        if (compositionFiles().contains(file)) {
            continue;
        }
        std::ifstream input(path);
        std::string line;
        for (int number = 1; std::getline(input, line); ++number) {
            const auto code = test::withoutComment(line);
            for (std::sregex_iterator at(code.begin(), code.end(), call), end; at != end; ++at) {
                const auto start = static_cast<std::size_t>(at->position(0));
                if (definesFactory(code, start)) {
                    continue;
                }
                found.push_back({file, file + ":" + std::to_string(number) + ": calls " + (*at)[1].str() +
                                           "::live(), but only the composition chooses live parts: take it as a "
                                           "parameter"});
            }
        }
    }
    return found;
}

TEST(AppLiveDirections, NothingOutsideTheCompositionCallsALiveFactory) {
    auto app = fs::path(DERUZEV_SOURCE_DIR) / "DeruzevApp";
    for (const auto& file : compositionFiles()) {
        EXPECT_TRUE(fs::is_regular_file(app / file)) << "the composition names " << file << ", which is not there";
    }

    std::vector<std::string> wrong;
    for (const auto& call : liveCalls(app)) {
        wrong.push_back(call.where);
    }

    EXPECT_TRUE(wrong.empty()) << test::joinedLines(wrong);
}

// Planted sources: each call outside the composition is named with its file
// and line; definitions of a type's own factory, calls in the composition's
// files and mentions in comments are not.
TEST(AppLiveDirections, APlantedCallIsNamedWithItsFileAndLine) {
    test::TemporaryFolder folder;
    folder.write("Store/Overview/Clock.cpp", "#include \"Store/Overview/Clock.h\"\n"
                                             "\n"
                                             "Clock::Clock() : timers_(Timers::live()) {}\n");
    folder.write("Store/Overview/Clock.h", "#pragma once\n"
                                           "// Without timers, Timers::live() would be read here.\n"
                                           "struct Clock {\n"
                                           "    explicit Clock(Timers& timers = Timers::live());\n"
                                           "    static Clock live();\n"
                                           "};\n");
    folder.write("Store/Readers.cpp",
                 "Readers Readers::live() {\n"
                 "    Readers readers;\n"
                 "    readers.finder = [] { return duruzivoza::FinderAutomation::live().status(); };\n"
                 "    return readers;\n"
                 "}\n"
                 "Index::Parts Index::Parts::live() { return {}; }\n"
                 "std::shared_ptr<Composer> Composer::live(Runner runner,\n"
                 "                                         Opener opener) {\n"
                 "    return make(runner, opener);\n"
                 "}\n");
    folder.write("Interface/Frame/Reveal.cpp", "void show() { FileReveal::live()->reveal(path); }\n"
                                               "auto relaunch = AppRelauncher::live({}, quit);\n");
    folder.write("Interface/Window/Scenes.cpp", "    return Readers::live();\n");
    folder.write("main.cpp", "    auto scene = liveScene(Timers::live(), FileReveal::live());\n");
    folder.write("DeruzevApp.cpp", "    return std::make_unique<Clock>(Timers::live());\n");
    folder.write("AppComposition.cpp", "    parts.readers = Readers::live();\n");
    folder.write("Screens/DeruzevScreens.cpp", "    ScreenPass pass{Timers::live()};\n");
    folder.write("Screens/MemoryScreens.cpp", "    MemoryCard card(store, Timers::live());\n");

    std::vector<std::string> found;
    for (const auto& call : liveCalls(folder.path())) {
        found.push_back(call.where);
    }

    const std::string why = "::live(), but only the composition chooses live parts: take it as a parameter";
    EXPECT_EQ(found, (std::vector<std::string>{
                         "Interface/Frame/Reveal.cpp:1: calls FileReveal" + why,
                         "Interface/Frame/Reveal.cpp:2: calls AppRelauncher" + why,
                         "Interface/Window/Scenes.cpp:1: calls Readers" + why,
                         "Screens/MemoryScreens.cpp:1: calls Timers" + why,
                         "Store/Overview/Clock.cpp:3: calls Timers" + why,
                         "Store/Overview/Clock.h:4: calls Timers" + why,
                         "Store/Readers.cpp:3: calls duruzivoza::FinderAutomation" + why,
                     }));
}

} // namespace
} // namespace duruzivoza
