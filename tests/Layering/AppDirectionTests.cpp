// Every application source includes in the directions doc/app-layout.md
// draws: the store nothing of the interface, the design system no frame and no
// screen, and one screen another only where the table lists the pair. The
// table comes from the build (DeruzevApp/CMakeLists.txt).
#include "Layering/SourceIncludes.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace duruzivoza {
namespace {

namespace fs = std::filesystem;

struct DirectionTable {
    std::set<std::string> storeFiles;                    // files outside Store/ that the store library holds
    std::set<std::string> baseFolders;                   // Interface/ folders every screen builds on (Design, Motion)
    std::set<std::string> frameFolders;                  // Interface/ folders that put the screens together (Frame)
    std::set<std::pair<std::string, std::string>> pairs; // screen folder, screen folder it may include

    static DirectionTable parse(std::istream& input) {
        DirectionTable table;
        std::string line;
        while (std::getline(input, line)) {
            std::istringstream words(line);
            std::string kind, first, second;
            words >> kind >> first >> second;
            if (kind == "store") {
                table.storeFiles.insert(first);
            } else if (kind == "base") {
                table.baseFolders.insert(first);
            } else if (kind == "frame") {
                table.frameFolders.insert(first);
            } else if (kind == "uses") {
                table.pairs.emplace(first, second);
            }
        }
        return table;
    }

    bool isScreen(const std::string& folder) const {
        return !baseFolders.contains(folder) && !frameFolders.contains(folder);
    }
};

// The folder below Interface/ of an application path, or "" for a path
// outside Interface/.
std::string interfaceFolder(const std::string& path) {
    static const std::string prefix = "Interface/";
    if (!path.starts_with(prefix)) {
        return {};
    }
    auto end = path.find('/', prefix.size());
    return end == std::string::npos ? std::string{} : path.substr(prefix.size(), end - prefix.size());
}

struct Findings {
    std::vector<std::string> wrong;                      // "file:line: ..." lines
    std::set<std::pair<std::string, std::string>> pairs; // screen pairs the includes use
};

// Every include of the application sources under `root` that goes a wrong
// way, and the screen pairs in use.
Findings directions(const DirectionTable& table, const fs::path& root) {
    Findings findings;
    for (const auto& source : test::quotedIncludes(root)) {
        const auto& file = source.file;
        bool store = file.starts_with("Store/") || table.storeFiles.contains(file);
        auto folder = interfaceFolder(file);
        for (const auto& [number, included] : source.includes) {
            auto includedFolder = interfaceFolder(included);
            auto where = file + ":" + std::to_string(number) + ": includes " + included;
            if (included.starts_with("Interface/") && store) {
                findings.wrong.push_back(where + ", but the store includes nothing of Interface/");
            }
            if (folder.empty() || includedFolder.empty() || includedFolder == folder) {
                continue;
            }
            if (table.baseFolders.contains(folder) && !table.baseFolders.contains(includedFolder)) {
                findings.wrong.push_back(where + ", but Interface/" + folder +
                                         "/ includes neither the frame nor a screen");
            } else if (table.isScreen(folder) && table.isScreen(includedFolder)) {
                findings.pairs.emplace(folder, includedFolder);
                if (!table.pairs.contains({folder, includedFolder})) {
                    findings.wrong.push_back(where + ", but the direction table does not let " + folder + " use " +
                                             includedFolder);
                }
            }
        }
    }
    return findings;
}

DirectionTable builtTable() {
    std::ifstream input(DERUZEV_APP_DIRECTION_TABLE);
    EXPECT_TRUE(input) << "no direction table at " << DERUZEV_APP_DIRECTION_TABLE;
    return DirectionTable::parse(input);
}

TEST(AppIncludeDirections, EveryApplicationIncludeFollowsTheDirectionTable) {
    auto table = builtTable();
    ASSERT_FALSE(table.baseFolders.empty());

    auto found = directions(table, fs::path(DERUZEV_SOURCE_DIR) / "DeruzevApp");

    EXPECT_TRUE(found.wrong.empty()) << test::joinedLines(found.wrong);
}

// A pair nobody uses any more leaves the table, so the table keeps saying how
// the screens depend on each other today.
TEST(AppIncludeDirections, EveryListedScreenPairIsStillUsed) {
    auto table = builtTable();

    auto found = directions(table, fs::path(DERUZEV_SOURCE_DIR) / "DeruzevApp");

    for (const auto& [screen, used] : table.pairs) {
        EXPECT_TRUE(found.pairs.contains({screen, used}))
            << screen << " no longer includes " << used << ": take the pair out of DeruzevApp/CMakeLists.txt";
    }
}

TEST(AppIncludeDirections, AWrongIncludeIsNamedWithItsFileAndLine) {
    test::TemporaryFolder folder;
    folder.write("Store/Model.cpp", "#include \"Store/Model.h\"\n#include \"Interface/Design/Tokens.h\"\n");
    folder.write("Store/Model.h", "#pragma once\n#include \"Support/Text.h\"\n");
    folder.write("Composition.cpp", "#include \"Store/Model.h\"\n\n#include \"Interface/Frame/Window.h\"\n");
    folder.write("main.cpp", "#include \"Interface/Frame/Window.h\"\n");
    folder.write("Interface/Design/Tokens.h", "#pragma once\n#include \"Interface/Motion/Curve.h\"\n");
    folder.write("Interface/Design/Button.cpp", "#include \"Interface/Design/Tokens.h\"\n"
                                                "#include \"Interface/Frame/Window.h\"\n"
                                                "#include \"Interface/Cleanup/Card.h\"\n");
    folder.write("Interface/Motion/Curve.h", "#pragma once\n#include \"Interface/Design/Tokens.h\"\n");
    folder.write("Interface/Frame/Window.h", "#pragma once\n#include \"Interface/Cleanup/Card.h\"\n");
    folder.write("Interface/Cleanup/Card.h", "#pragma once\n#include \"Interface/Frame/Window.h\"\n"
                                             "#include \"Interface/Memory/Row.h\"\n");
    folder.write("Interface/Memory/Row.h", "#pragma once\n#include \"Interface/Cleanup/Card.h\"\n"
                                           "#include \"Store/Model.h\"\n");
    std::istringstream text("store Composition.cpp\n"
                            "base Design\n"
                            "base Motion\n"
                            "frame Frame\n"
                            "uses Cleanup Memory\n");

    auto found = directions(DirectionTable::parse(text), folder.path());

    EXPECT_EQ(found.wrong,
              (std::vector<std::string>{
                  "Composition.cpp:3: includes Interface/Frame/Window.h, but the store includes nothing of Interface/",
                  "Interface/Design/Button.cpp:2: includes Interface/Frame/Window.h, but Interface/Design/ includes "
                  "neither the frame nor a screen",
                  "Interface/Design/Button.cpp:3: includes Interface/Cleanup/Card.h, but Interface/Design/ includes "
                  "neither the frame nor a screen",
                  "Interface/Memory/Row.h:2: includes Interface/Cleanup/Card.h, but the direction table does not let "
                  "Memory use Cleanup",
                  "Store/Model.cpp:2: includes Interface/Design/Tokens.h, but the store includes nothing of Interface/",
              }));
    EXPECT_EQ(found.pairs,
              (std::set<std::pair<std::string, std::string>>{{"Cleanup", "Memory"}, {"Memory", "Cleanup"}}));
}

} // namespace
} // namespace duruzivoza
