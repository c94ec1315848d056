// Every engine source includes only headers of its own target or of a target
// it may use (doc/engine-layers.md). The table comes from the build: each
// engine target with what it uses directly, and the files it holds.
#include "Layering/SourceIncludes.h"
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

} // namespace
} // namespace duruzivoza
