// Every engine source includes only headers of its own target or of a target
// it may use (doc/engine-layers.md). The table comes from the build: each
// engine target with what it uses directly, its folder and the files it holds.
#include "Layering/SourceIncludes.h"
#include "TestPaths.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace duruzivoza {
namespace {

namespace fs = std::filesystem;

struct LayerTable {
    std::map<std::string, std::vector<std::string>> uses;
    std::map<std::string, std::string> kinds;
    std::map<std::string, std::string> targetOfFile;
    std::map<std::string, std::string> folders; // target, its folder below DuruzivOza/

    static LayerTable parse(std::istream& input) {
        LayerTable table;
        std::string line;
        while (std::getline(input, line)) {
            std::istringstream words(line);
            std::string word;
            words >> word;
            if (word == "target") {
                std::string name, kind;
                words >> name >> kind;
                table.kinds[name] = kind;
                auto& used = table.uses[name];
                while (words >> word) {
                    used.push_back(word);
                }
            } else if (word == "file") {
                std::string file, target;
                words >> file >> target;
                table.targetOfFile[file] = target;
            } else if (word == "folder") {
                std::string target, folder;
                words >> target >> folder;
                table.folders[target] = folder;
            }
        }
        return table;
    }

    // The targets `target` may include from: itself and everything it uses,
    // directly or through another target.
    std::set<std::string> reachable(const std::string& target) const {
        std::set<std::string> seen{target};
        std::vector<std::string> pending{target};
        while (!pending.empty()) {
            auto next = pending.back();
            pending.pop_back();
            auto found = uses.find(next);
            if (found == uses.end()) {
                continue;
            }
            for (const auto& used : found->second) {
                if (seen.insert(used).second) {
                    pending.push_back(used);
                }
            }
        }
        return seen;
    }
};

// Every wrong include of the engine sources under `root`, as
// "file:line: ..." lines.
std::vector<std::string> violations(const LayerTable& table, const fs::path& root) {
    std::vector<std::string> found;
    for (const auto& source : test::quotedIncludes(root)) {
        const auto& file = source.file;
        auto owner = table.targetOfFile.find(file);
        if (owner == table.targetOfFile.end()) {
            found.push_back(file + ": belongs to no engine target (declare it in DuruzivOza/CMakeLists.txt)");
            continue;
        }
        auto allowed = table.reachable(owner->second);
        for (const auto& [number, includedPath] : source.includes) {
            auto included = table.targetOfFile.find(includedPath);
            if (included == table.targetOfFile.end()) {
                if (fs::exists(root / includedPath)) {
                    found.push_back(file + ":" + std::to_string(number) + ": includes " + includedPath +
                                    ", which belongs to no engine target");
                }
                continue;
            }
            if (!allowed.contains(included->second)) {
                found.push_back(file + ":" + std::to_string(number) + ": includes " + includedPath + " of " +
                                included->second + ", which " + owner->second + " may not use");
            }
        }
    }
    return found;
}

// Every file that lies outside its target's folder (a target is its folder),
// and every target whose folder lies inside another target's folder.
std::vector<std::string> foldersThatAreNotTargets(const LayerTable& table) {
    std::vector<std::string> found;
    for (const auto& [file, target] : table.targetOfFile) {
        auto folder = table.folders.find(target);
        auto inFolder = folder != table.folders.end() && file.starts_with(folder->second + "/");
        // The one file that sits beside the folders: the cleaner interface.
        if (!inFolder && file.find('/') != std::string::npos) {
            found.push_back(file + ": lies outside " + target + "'s folder");
        }
    }
    for (const auto& [target, folder] : table.folders) {
        // The other platform's readers are a target of their own in an
        // OtherPlatform/ folder directly inside the folder of the target
        // they belong to.
        const auto kind = table.kinds.find(target);
        const bool otherPlatform = kind != table.kinds.end() && kind->second == "other";
        for (const auto& [other, otherFolder] : table.folders) {
            if (otherPlatform && folder == otherFolder + "/OtherPlatform") {
                continue;
            }
            if (other != target && folder.starts_with(otherFolder + "/")) {
                found.push_back(target + ": its folder " + folder + " lies inside " + other + "'s folder " +
                                otherFolder);
            }
        }
    }
    return found;
}

// Every include of a module's folder from a file below the module cleaners (a
// layer or a shared piece): those never reach up into a module.
std::vector<std::string> includesOfModulesFromBelow(const LayerTable& table, const fs::path& root) {
    std::vector<std::string> found;
    for (const auto& source : test::quotedIncludes(root)) {
        auto owner = table.targetOfFile.find(source.file);
        if (owner == table.targetOfFile.end()) {
            continue;
        }
        auto kind = table.kinds.find(owner->second);
        if (kind == table.kinds.end() || (kind->second != "layer" && kind->second != "shared")) {
            continue;
        }
        for (const auto& [number, included] : source.includes) {
            if (included.starts_with("Modules/")) {
                found.push_back(source.file + ":" + std::to_string(number) + ": includes " + included + ", but " +
                                owner->second + " lies below the module cleaners");
            }
        }
    }
    return found;
}

// One row of doc/engine-layers.md's table: the target, its folder and the
// targets it uses (without the "DuruzivOza" of their names).
struct DocumentedTarget {
    std::string folder;
    std::set<std::string> uses;
    int line = 0;
};

// The backquoted words of a table cell.
std::vector<std::string> quotedWords(const std::string& cell) {
    std::vector<std::string> words;
    std::size_t at = 0;
    while ((at = cell.find('`', at)) != std::string::npos) {
        auto end = cell.find('`', at + 1);
        if (end == std::string::npos) {
            break;
        }
        words.push_back(cell.substr(at + 1, end - at - 1));
        at = end + 1;
    }
    return words;
}

std::map<std::string, DocumentedTarget> documentedTargets(std::istream& page) {
    std::map<std::string, DocumentedTarget> rows;
    std::string line;
    for (int number = 1; std::getline(page, line); ++number) {
        if (!line.starts_with("| `DuruzivOza")) {
            continue;
        }
        std::vector<std::string> cells;
        std::istringstream parts(line.substr(1));
        std::string cell;
        while (std::getline(parts, cell, '|')) {
            cells.push_back(cell);
        }
        if (cells.size() < 3) {
            continue;
        }
        auto names = quotedWords(cells[0]);
        auto folders = quotedWords(cells[1]);
        if (names.empty()) {
            continue;
        }
        DocumentedTarget row{folders.empty() ? std::string{} : folders.front(), {}, number};
        if (row.folder.ends_with("/")) {
            row.folder.pop_back();
        }
        for (const auto& used : quotedWords(cells[2])) {
            row.uses.insert(used);
        }
        rows[names.front()] = row;
    }
    return rows;
}

// Where the page and the build disagree: a target the page misses or names
// wrongly, with the row the page should hold.
std::vector<std::string> pageDifferences(const LayerTable& table, std::istream& page) {
    auto rows = documentedTargets(page);
    std::vector<std::string> found;
    for (const auto& [target, kind] : table.kinds) {
        std::set<std::string> uses;
        std::string usesCell;
        if (auto used = table.uses.find(target); used != table.uses.end()) {
            for (const auto& name : used->second) {
                uses.insert(name.substr(std::string("DuruzivOza").size()));
            }
        }
        for (const auto& used : uses) {
            usesCell += (usesCell.empty() ? "`" : ", `") + used + "`";
        }
        auto folder = table.folders.contains(target) ? table.folders.at(target) : std::string{};
        auto row = rows.find(target);
        // The live wiring uses everything; the page says so in words.
        auto live = kind == "live";
        if (row == rows.end()) {
            found.push_back("the page has no row for " + target + ": | `" + target + "` | `" + folder + "/` | " +
                            (live ? "everything" : usesCell) + " | ... |");
            continue;
        }
        if (row->second.folder != folder) {
            found.push_back("line " + std::to_string(row->second.line) + ": " + target + " holds `" + folder + "/`");
        }
        if (!live && row->second.uses != uses) {
            found.push_back("line " + std::to_string(row->second.line) + ": " + target + " uses " + usesCell);
        }
        rows.erase(row);
    }
    for (const auto& [target, row] : rows) {
        found.push_back("line " + std::to_string(row.line) + ": " + target + " is no engine target");
    }
    return found;
}

LayerTable builtLayerTable() {
    std::ifstream input(DERUZEV_LAYER_TABLE);
    EXPECT_TRUE(input) << "no layer table at " << DERUZEV_LAYER_TABLE;
    return LayerTable::parse(input);
}

TEST(IncludeDirections, EveryEngineIncludeFollowsTheLayerTable) {
    std::ifstream input(DERUZEV_LAYER_TABLE);
    ASSERT_TRUE(input) << "no layer table at " << DERUZEV_LAYER_TABLE;
    auto table = LayerTable::parse(input);
    ASSERT_FALSE(table.targetOfFile.empty());

    auto found = violations(table, fs::path(DERUZEV_SOURCE_DIR) / "DuruzivOza");

    EXPECT_TRUE(found.empty()) << test::joinedLines(found);
}

TEST(IncludeDirections, ModuleCleanersUseNoOtherModuleCleaner) {
    std::ifstream input(DERUZEV_LAYER_TABLE);
    auto table = LayerTable::parse(input);
    for (const auto& [target, kind] : table.kinds) {
        if (kind != "module") {
            continue;
        }
        for (const auto& reached : table.reachable(target)) {
            EXPECT_TRUE(reached == target || table.kinds[reached] != "module") << target << " uses " << reached;
        }
    }
}

TEST(IncludeDirections, AWrongIncludeIsNamedWithItsFileAndLine) {
    test::TemporaryFolder folder;
    folder.write("Model/Item.h", "#pragma once\n#include \"Support/Text.h\"\n");
    folder.write("Model/Item.cpp", "#include \"Model/Item.h\"\n\n#include \"Removal/Plan.h\"\n#include <vector>\n");
    folder.write("Support/Text.h", "#pragma once\n");
    folder.write("Removal/Plan.h", "#pragma once\n#include \"Model/Item.h\"\n");
    folder.write("Loose/Stray.h", "#pragma once\n");
    std::istringstream text("target Support layer\n"
                            "target Model layer Support\n"
                            "target Removal layer Model\n"
                            "file Support/Text.h Support\n"
                            "file Model/Item.h Model\n"
                            "file Model/Item.cpp Model\n"
                            "file Removal/Plan.h Removal\n");

    auto found = violations(LayerTable::parse(text), folder.path());

    EXPECT_EQ(found, (std::vector<std::string>{
                         "Loose/Stray.h: belongs to no engine target (declare it in DuruzivOza/CMakeLists.txt)",
                         "Model/Item.cpp:3: includes Removal/Plan.h of Removal, which Model may not use",
                     }));
}

TEST(IncludeDirections, EveryEngineFolderIsOneTarget) {
    auto table = builtLayerTable();
    ASSERT_FALSE(table.folders.empty());

    EXPECT_TRUE(foldersThatAreNotTargets(table).empty()) << test::joinedLines(foldersThatAreNotTargets(table));
}

TEST(IncludeDirections, NoLayerOrSharedPieceIncludesAModule) {
    auto table = builtLayerTable();

    auto found = includesOfModulesFromBelow(table, fs::path(DERUZEV_SOURCE_DIR) / "DuruzivOza");

    EXPECT_TRUE(found.empty()) << test::joinedLines(found);
}

TEST(IncludeDirections, AnIncludeUpIntoAModuleIsNamedWithItsFileAndLine) {
    test::TemporaryFolder folder;
    folder.write("Removal/Plan.cpp", "#include \"Removal/Plan.h\"\n#include \"Modules/Cache/Rows.h\"\n");
    folder.write("Removal/Plan.h", "#pragma once\n#include \"Services/Commands/Runner.h\"\n");
    folder.write("Services/Commands/Runner.h", "#pragma once\n\n#include \"Modules/Cache/Rows.h\"\n");
    folder.write("Modules/Cache/Rows.h", "#pragma once\n#include \"Removal/Plan.h\"\n");
    std::istringstream text("target Commands shared\n"
                            "folder Commands Services/Commands\n"
                            "target Removal layer Commands\n"
                            "folder Removal Removal\n"
                            "target CacheModule module Removal\n"
                            "folder CacheModule Modules/Cache\n"
                            "file Services/Commands/Runner.h Commands\n"
                            "file Removal/Plan.h Removal\n"
                            "file Removal/Plan.cpp Removal\n"
                            "file Modules/Cache/Rows.h CacheModule\n");
    auto table = LayerTable::parse(text);

    EXPECT_EQ(includesOfModulesFromBelow(table, folder.path()),
              (std::vector<std::string>{
                  "Removal/Plan.cpp:2: includes Modules/Cache/Rows.h, but Removal lies below the module cleaners",
                  "Services/Commands/Runner.h:3: includes Modules/Cache/Rows.h, but Commands lies below the module "
                  "cleaners",
              }));
    EXPECT_EQ(violations(table, folder.path()),
              (std::vector<std::string>{
                  "Removal/Plan.cpp:2: includes Modules/Cache/Rows.h of CacheModule, which Removal may not use",
                  "Services/Commands/Runner.h:3: includes Modules/Cache/Rows.h of CacheModule, which Commands may "
                  "not use",
              }));
}

TEST(IncludeDirections, AFileOutsideItsTargetsFolderIsNamed) {
    std::istringstream text("target Support layer\n"
                            "folder Support Support\n"
                            "target ProblemReport layer Support\n"
                            "folder ProblemReport Support/ProblemReport\n"
                            "target Commands shared Support\n"
                            "folder Commands Services/Commands\n"
                            "target CommandsOtherPlatform other Commands\n"
                            "folder CommandsOtherPlatform Services/Commands/OtherPlatform\n"
                            "target SupportOtherPlatform layer Support\n"
                            "folder SupportOtherPlatform Support/OtherPlatform\n"
                            "file Support/Text.h Support\n"
                            "file Support/ProblemReport/Report.h ProblemReport\n"
                            "file Modules/Cache/Runner.h Commands\n"
                            "file Services/Commands/OtherPlatform/Tool.h CommandsOtherPlatform\n"
                            "file Cleaner.h Support\n");

    EXPECT_EQ(foldersThatAreNotTargets(LayerTable::parse(text)),
              (std::vector<std::string>{
                  "Modules/Cache/Runner.h: lies outside Commands's folder",
                  "ProblemReport: its folder Support/ProblemReport lies inside Support's folder Support",
                  // Only the other platform's readers may sit in a folder of their own inside another's.
                  "SupportOtherPlatform: its folder Support/OtherPlatform lies inside Support's folder Support",
              }));
}

TEST(IncludeDirections, TheLayerPageNamesEveryTargetWithItsFolderAndUses) {
    auto table = builtLayerTable();
    std::ifstream page(fs::path(DERUZEV_SOURCE_DIR) / "doc" / "engine-layers.md");
    ASSERT_TRUE(page);

    auto found = pageDifferences(table, page);

    EXPECT_TRUE(found.empty()) << "doc/engine-layers.md and the build disagree:\n" << test::joinedLines(found);
}

TEST(IncludeDirections, TheLayerPageIsHeldToTheBuild) {
    std::istringstream text("target Support layer\n"
                            "folder Support Support\n"
                            "target Model layer Support\n"
                            "folder Model Model\n"
                            "target Commands shared Support\n"
                            "folder Commands Services/Commands\n"
                            "target Live live Model Commands\n"
                            "folder Live Live\n");
    std::istringstream page("# Engine layers\n"
                            "| target | folder | uses | what |\n"
                            "|---|---|---|---|\n"
                            "| `DuruzivOzaSupport` | `Support/` | | texts |\n"
                            "| `DuruzivOzaModel` | `Model/` | `Platform` | vocabulary |\n"
                            "| `DuruzivOzaLive` | `Live/` | everything | the wiring |\n"
                            "| `DuruzivOzaGone` | `Gone/` | | nothing |\n");
    auto table = LayerTable::parse(text);
    // The page names targets by their full names, the build here by short ones.
    LayerTable full;
    for (const auto& [target, kind] : table.kinds) {
        full.kinds["DuruzivOza" + target] = kind;
        full.folders["DuruzivOza" + target] = table.folders.at(target);
        auto& used = full.uses["DuruzivOza" + target];
        for (const auto& name : table.uses.at(target)) {
            used.push_back("DuruzivOza" + name);
        }
    }

    EXPECT_EQ(pageDifferences(full, page),
              (std::vector<std::string>{
                  "the page has no row for DuruzivOzaCommands: | `DuruzivOzaCommands` | `Services/Commands/` | "
                  "`Support` | ... |",
                  "line 5: DuruzivOzaModel uses `Support`",
                  "line 7: DuruzivOzaGone is no engine target",
              }));
}

} // namespace
} // namespace duruzivoza
