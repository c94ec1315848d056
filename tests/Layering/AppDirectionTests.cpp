// Every application source includes in the directions doc/app-layout.md
// draws: the store nothing of the interface; the design system only itself;
// a kit no screen and no window; a screen no window, and another screen only
// where the table lists the pair; a window everything. Only the composition
// (AppComposition.*, DeruzevApp.*, main.cpp) and the screens program choose
// the live machine: nothing under Store/ or Interface/ includes the engine's
// Live/. The table comes from the build (DeruzevApp/CMakeLists.txt).
#include "Layering/SourceIncludes.h"
#include "TestPaths.h"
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
    std::set<std::string> storeFiles;    // files outside Store/ that the store library holds
    std::set<std::string> baseFolders;   // Interface/ folders of the design system (Design, Motion)
    std::set<std::string> kitFolders;    // Interface/ folders the screens build on (Frame, Readings, Rows, …)
    std::set<std::string> windowFolders; // Interface/ folders that put the screens together (Window, …)
    std::set<std::pair<std::string, std::string>> pairs; // screen folder, screen folder it may include
    std::set<std::string> liveFreeFolders;               // top folders (Store, Interface) that include nothing of Live/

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
            } else if (kind == "kit") {
                table.kitFolders.insert(first);
            } else if (kind == "window") {
                table.windowFolders.insert(first);
            } else if (kind == "uses") {
                table.pairs.emplace(first, second);
            } else if (kind == "livefree") {
                table.liveFreeFolders.insert(first);
            }
        }
        return table;
    }

    bool isScreen(const std::string& folder) const {
        return !baseFolders.contains(folder) && !kitFolders.contains(folder) && !windowFolders.contains(folder);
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

// The top folder of an application path, or "" for a file at the top.
std::string topFolder(const std::string& path) {
    auto end = path.find('/');
    return end == std::string::npos ? std::string{} : path.substr(0, end);
}

struct Findings {
    std::vector<std::string> wrong;                      // "file:line: ..." lines
    std::set<std::pair<std::string, std::string>> pairs; // screen pairs the includes use
};

// Why an include from Interface/`folder`/ of Interface/`included`/ goes a
// wrong way, or "" when the table lets it.
std::string wrongWay(const DirectionTable& table, const std::string& folder, const std::string& included) {
    if (table.windowFolders.contains(folder)) {
        return {};
    }
    if (table.baseFolders.contains(folder)) {
        return table.baseFolders.contains(included)
                   ? std::string{}
                   : "Interface/" + folder + "/ is the design system and includes only Design/ and Motion/";
    }
    if (table.windowFolders.contains(included)) {
        return "Interface/" + folder + "/ includes no window: Interface/" + included + "/ puts the screens together";
    }
    if (table.kitFolders.contains(folder)) {
        return table.isScreen(included) ? "Interface/" + folder + "/ is a kit and includes no screen" : std::string{};
    }
    if (table.isScreen(included) && !table.pairs.contains({folder, included})) {
        return "the direction table does not let " + folder + " use " + included;
    }
    return {};
}

// Every include of the application sources under `root` that goes a wrong
// way, and the screen pairs in use.
Findings directions(const DirectionTable& table, const fs::path& root) {
    Findings findings;
    for (const auto& source : test::quotedIncludes(root)) {
        const auto& file = source.file;
        bool store = file.starts_with("Store/") || table.storeFiles.contains(file);
        auto folder = interfaceFolder(file);
        auto top = topFolder(file);
        bool liveFree = table.liveFreeFolders.contains(top);
        for (const auto& [number, included] : source.includes) {
            auto includedFolder = interfaceFolder(included);
            auto where = file + ":" + std::to_string(number) + ": includes " + included;
            if (included.starts_with("Interface/") && store) {
                findings.wrong.push_back(where + ", but the store includes nothing of Interface/");
            }
            if (included.starts_with("Live/") && liveFree) {
                findings.wrong.push_back(where + ", but " + top +
                                         "/ takes its live parts from the composition and includes nothing of Live/");
            }
            if (folder.empty() || includedFolder.empty() || includedFolder == folder) {
                continue;
            }
            if (table.isScreen(folder) && table.isScreen(includedFolder)) {
                findings.pairs.emplace(folder, includedFolder);
            }
            if (auto why = wrongWay(table, folder, includedFolder); !why.empty()) {
                findings.wrong.push_back(where + ", but " + why);
            }
        }
    }
    return findings;
}

DirectionTable builtDirectionTable() {
    std::ifstream input(DERUZEV_APP_DIRECTION_TABLE);
    EXPECT_TRUE(input) << "no direction table at " << DERUZEV_APP_DIRECTION_TABLE;
    return DirectionTable::parse(input);
}

TEST(AppIncludeDirections, EveryApplicationIncludeFollowsTheDirectionTable) {
    auto table = builtDirectionTable();
    ASSERT_FALSE(table.baseFolders.empty());
    ASSERT_FALSE(table.kitFolders.empty());
    ASSERT_FALSE(table.windowFolders.empty());
    ASSERT_TRUE(table.liveFreeFolders.contains("Store"));
    ASSERT_TRUE(table.liveFreeFolders.contains("Interface"));

    auto found = directions(table, fs::path(DERUZEV_SOURCE_DIR) / "DeruzevApp");

    EXPECT_TRUE(found.wrong.empty()) << test::joinedLines(found.wrong);
}

// A pair nobody uses any more leaves the table, so the table keeps saying how
// the screens depend on each other today.
TEST(AppIncludeDirections, EveryListedScreenPairIsStillUsed) {
    auto table = builtDirectionTable();

    auto found = directions(table, fs::path(DERUZEV_SOURCE_DIR) / "DeruzevApp");

    for (const auto& [screen, used] : table.pairs) {
        EXPECT_TRUE(found.pairs.contains({screen, used}))
            << screen << " no longer includes " << used << ": take the pair out of DeruzevApp/CMakeLists.txt";
    }
}

// The folders a table names exist in the tree, so a renamed folder cannot
// quietly turn from a kit or a window into a screen.
TEST(AppIncludeDirections, EveryFolderTheTableNamesExists) {
    auto table = builtDirectionTable();
    auto interface = fs::path(DERUZEV_SOURCE_DIR) / "DeruzevApp" / "Interface";

    for (const auto* folders : {&table.baseFolders, &table.kitFolders, &table.windowFolders}) {
        for (const auto& folder : *folders) {
            EXPECT_TRUE(fs::is_directory(interface / folder))
                << "the direction table names Interface/" << folder << "/, which is not there";
        }
    }
    for (const auto& folder : table.liveFreeFolders) {
        EXPECT_TRUE(fs::is_directory(interface.parent_path() / folder))
            << "the direction table names " << folder << "/, which is not there";
    }
}

// One planted include per boundary: each wrong one is named with its file and
// line, each allowed one passes.
TEST(AppIncludeDirections, EachBoundaryNamesAPlantedIncludeWithItsFileAndLine) {
    std::istringstream text("store Composition.cpp\n"
                            "base Design\n"
                            "base Motion\n"
                            "kit Frame\n"
                            "kit Readings\n"
                            "window Window\n"
                            "window Panel\n"
                            "uses Overview Network\n"
                            "livefree Store\n"
                            "livefree Interface\n");
    auto table = DirectionTable::parse(text);
    struct Case {
        std::string file;
        std::string included;
        std::string why; // empty: the include is allowed
    };
    const std::vector<Case> cases{
        {"Store/Model.cpp", "Interface/Design/Tokens.h", "the store includes nothing of Interface/"},
        {"Composition.cpp", "Interface/Window/MainWindow.h", "the store includes nothing of Interface/"},
        {"Interface/Design/Button.cpp", "Interface/Motion/Curve.h", ""},
        {"Interface/Design/Button.cpp", "Interface/Frame/Bar.h",
         "Interface/Design/ is the design system and includes only Design/ and Motion/"},
        {"Interface/Motion/Curve.cpp", "Interface/Overview/Card.h",
         "Interface/Motion/ is the design system and includes only Design/ and Motion/"},
        {"Interface/Frame/Bar.cpp", "Interface/Readings/Gauge.h", ""},
        {"Interface/Frame/Bar.cpp", "Interface/Overview/Card.h", "Interface/Frame/ is a kit and includes no screen"},
        {"Interface/Readings/Gauge.h", "Interface/Network/Flow.h",
         "Interface/Readings/ is a kit and includes no screen"},
        {"Interface/Frame/Bar.cpp", "Interface/Window/MainWindow.h",
         "Interface/Frame/ includes no window: Interface/Window/ puts the screens together"},
        {"Interface/Overview/Card.cpp", "Interface/Frame/Bar.h", ""},
        {"Interface/Overview/Card.cpp", "Interface/Network/Flow.h", ""},
        {"Interface/Network/Flow.cpp", "Interface/Overview/Card.h",
         "the direction table does not let Network use Overview"},
        {"Interface/Network/Flow.cpp", "Interface/Panel/Menu.h",
         "Interface/Network/ includes no window: Interface/Panel/ puts the screens together"},
        {"Interface/Overview/Card.h", "Interface/Window/MainWindow.h",
         "Interface/Overview/ includes no window: Interface/Window/ puts the screens together"},
        {"Interface/Window/MainWindow.cpp", "Interface/Network/Flow.h", ""},
        {"Interface/Window/MainWindow.cpp", "Interface/Panel/Menu.h", ""},
        {"Interface/Panel/Menu.cpp", "Interface/Overview/Card.h", ""},
        {"Store/Model.cpp", "Live/Live.h",
         "Store/ takes its live parts from the composition and includes nothing of Live/"},
        {"Interface/Window/MainWindow.cpp", "Live/Live.h",
         "Interface/ takes its live parts from the composition and includes nothing of Live/"},
        {"Composition.cpp", "Live/Live.h", ""},
        {"main.cpp", "Live/Live.h", ""},
        {"Screens/OverviewScreens.cpp", "Live/Live.h", ""},
    };

    for (const auto& planted : cases) {
        test::TemporaryFolder folder;
        folder.write(planted.file, "#pragma once\n\n#include \"" + planted.included + "\"\n");

        auto found = directions(table, folder.path());

        auto expected =
            planted.why.empty()
                ? std::vector<std::string>{}
                : std::vector<std::string>{planted.file + ":3: includes " + planted.included + ", but " + planted.why};
        EXPECT_EQ(found.wrong, expected) << planted.file << " including " << planted.included;
    }
}

TEST(AppIncludeDirections, AWrongIncludeIsNamedWithItsFileAndLine) {
    test::TemporaryFolder folder;
    folder.write("Store/Model.cpp", "#include \"Store/Model.h\"\n#include \"Interface/Design/Tokens.h\"\n");
    folder.write("Store/Model.h", "#pragma once\n#include \"Support/Text.h\"\n");
    folder.write("Composition.cpp", "#include \"Store/Model.h\"\n\n#include \"Interface/Window/Window.h\"\n");
    folder.write("main.cpp", "#include \"Interface/Window/Window.h\"\n");
    folder.write("Interface/Design/Tokens.h", "#pragma once\n#include \"Interface/Motion/Curve.h\"\n");
    folder.write("Interface/Design/Button.cpp", "#include \"Interface/Design/Tokens.h\"\n"
                                                "#include \"Interface/Window/Window.h\"\n"
                                                "#include \"Interface/Overview/Card.h\"\n");
    folder.write("Interface/Motion/Curve.h", "#pragma once\n#include \"Interface/Design/Tokens.h\"\n");
    folder.write("Interface/Window/Window.h", "#pragma once\n#include \"Interface/Overview/Card.h\"\n");
    folder.write("Interface/Overview/Card.h", "#pragma once\n#include \"Interface/Window/Window.h\"\n"
                                              "#include \"Interface/Network/Flow.h\"\n");
    folder.write("Interface/Network/Flow.h", "#pragma once\n#include \"Interface/Overview/Card.h\"\n"
                                             "#include \"Store/Model.h\"\n");
    std::istringstream text("store Composition.cpp\n"
                            "base Design\n"
                            "base Motion\n"
                            "window Window\n"
                            "uses Overview Network\n");

    auto found = directions(DirectionTable::parse(text), folder.path());

    EXPECT_EQ(
        found.wrong,
        (std::vector<std::string>{
            "Composition.cpp:3: includes Interface/Window/Window.h, but the store includes nothing of Interface/",
            "Interface/Design/Button.cpp:2: includes Interface/Window/Window.h, but Interface/Design/ is the "
            "design system and includes only Design/ and Motion/",
            "Interface/Design/Button.cpp:3: includes Interface/Overview/Card.h, but Interface/Design/ is the "
            "design system and includes only Design/ and Motion/",
            "Interface/Network/Flow.h:2: includes Interface/Overview/Card.h, but the direction table does not let "
            "Network use Overview",
            "Interface/Overview/Card.h:2: includes Interface/Window/Window.h, but Interface/Overview/ includes no "
            "window: Interface/Window/ puts the screens together",
            "Store/Model.cpp:2: includes Interface/Design/Tokens.h, but the store includes nothing of Interface/",
        }));
    EXPECT_EQ(found.pairs,
              (std::set<std::pair<std::string, std::string>>{{"Overview", "Network"}, {"Network", "Overview"}}));
}

// Only the composition and the screens program include the engine's live
// wiring; a store or interface file that does is named with its line, and a
// name that merely begins like it is no such include.
TEST(AppIncludeDirections, OnlyTheCompositionIncludesTheLiveWiring) {
    test::TemporaryFolder folder;
    folder.write("Store/Modules/Module.cpp", "#include \"Store/Modules/Module.h\"\n"
                                             "#include \"Services/LiveReadings/Sampler.h\"\n"
                                             "#include \"Live/Live.h\"\n");
    folder.write("Store/Overview/Clock.h", "#pragma once\n#include \"Store/Overview/LiveGaugeClock.h\"\n");
    folder.write("Interface/Memory/Row.cpp", "#include \"Interface/Memory/Row.h\"\n\n"
                                             "#  include \"Live/Live.h\"\n");
    folder.write("Composition.cpp", "#include \"Live/Live.h\"\n");
    folder.write("main.cpp", "#include \"Live/Live.h\"\n");
    folder.write("Screens/MemoryScreens.cpp", "#include \"Live/Live.h\"\n");
    std::istringstream text("store Composition.cpp\n"
                            "livefree Store\n"
                            "livefree Interface\n");

    auto found = directions(DirectionTable::parse(text), folder.path());

    EXPECT_EQ(found.wrong, (std::vector<std::string>{
                               "Interface/Memory/Row.cpp:3: includes Live/Live.h, but Interface/ takes its live parts "
                               "from the composition and includes nothing of Live/",
                               "Store/Modules/Module.cpp:3: includes Live/Live.h, but Store/ takes its live parts from "
                               "the composition and includes nothing of Live/",
                           }));
}

// The store's face: `Store/Sessions/CleanerStore.h` names the sessions, their values
// and the store's parts without including any of `Store/Sessions/`, so a file
// that includes the store reads none of them; and no interface file includes
// the parts the store was built from (or the context that holds them): a
// screen asks a session or the store's own accessors instead.
std::vector<std::string> storeFaceFindings(const fs::path& root) {
    std::vector<std::string> wrong;
    for (const auto& source : test::quotedIncludes(root)) {
        for (const auto& [number, included] : source.includes) {
            auto where = source.file + ":" + std::to_string(number) + ": includes " + included;
            if (source.file == "Store/Sessions/CleanerStore.h" && included.starts_with("Store/Sessions/")) {
                wrong.push_back(where + ", but the store's face declares the sessions and their values");
            }
            if (source.file.starts_with("Interface/") &&
                (included == "Store/Sessions/StoreParts.h" || included == "Store/Sessions/StoreContext.h")) {
                wrong.push_back(where + ", but a screen reads the sessions, not the store's parts");
            }
        }
    }
    return wrong;
}

TEST(AppIncludeDirections, TheStoresFaceIncludesNoSessionAndNoScreenReadsTheStoresParts) {
    auto root = fs::path(DERUZEV_SOURCE_DIR) / "DeruzevApp";
    ASSERT_TRUE(fs::is_regular_file(root / "Store/Sessions/CleanerStore.h"));

    auto wrong = storeFaceFindings(root);

    EXPECT_TRUE(wrong.empty()) << test::joinedLines(wrong);
}

TEST(AppIncludeDirections, AStoreFaceIncludeOfASessionOrTheStoresPartsIsNamedWithItsFileAndLine) {
    test::TemporaryFolder folder;
    folder.write("Store/Sessions/CleanerStore.h", "#pragma once\n\n#include \"Store/Sessions/ModuleRow.h\"\n"
                                                  "#include \"Store/Settings/Preferences.h\"\n");
    folder.write("Store/Sessions/CleanerStore.cpp", "#include \"Store/Sessions/CleanerStore.h\"\n"
                                                    "#include \"Store/Sessions/StoreParts.h\"\n");
    folder.write("Store/Sessions/ScanSession.h", "#pragma once\n#include \"Store/Sessions/ModuleRow.h\"\n");
    folder.write("Interface/Cleanup/Card.cpp", "#include \"Store/Sessions/CleanerStore.h\"\n"
                                               "#include \"Store/Sessions/ScanSession.h\"\n"
                                               "#include \"Store/Sessions/StoreParts.h\"\n");
    folder.write("Interface/Window/Screens.cpp", "#include \"Store/Sessions/StoreContext.h\"\n");
    folder.write("Screens/CleanupScreens.cpp", "#include \"Store/Sessions/StoreParts.h\"\n");

    EXPECT_EQ(
        storeFaceFindings(folder.path()),
        (std::vector<std::string>{
            "Interface/Cleanup/Card.cpp:3: includes Store/Sessions/StoreParts.h, but a screen reads the "
            "sessions, not the store's parts",
            "Interface/Window/Screens.cpp:1: includes Store/Sessions/StoreContext.h, but a screen reads the "
            "sessions, not the store's parts",
            "Store/Sessions/CleanerStore.h:3: includes Store/Sessions/ModuleRow.h, but the store's face declares the "
            "sessions and their values",
        }));
}

} // namespace
} // namespace duruzivoza
