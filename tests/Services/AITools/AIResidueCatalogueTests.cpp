#include "Services/AITools/AIResidueCatalogue.h"
#include "Support/Localization.h"
#include "TestSupport/LogCapture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

using namespace duruzivoza;
namespace fs = std::filesystem;

namespace {

const fs::path home = "/home/u";
using Environment = std::map<std::string, std::string>;

AIResidueCatalogue catalogueWith(Environment environment) {
    return AIResidueCatalogue(home, std::move(environment), "/tmp");
}

const AITool* toolNamed(const std::vector<AITool>& tools, const std::string& id) {
    auto found = std::find_if(tools.begin(), tools.end(), [&](const AITool& tool) { return tool.id == id; });
    return found == tools.end() ? nullptr : &*found;
}

// The places built under the cache root: the model stores', the MCP
// servers' and Claude Code's.
std::vector<AIToolHome> cacheRootPlaces(const AIResidueCatalogue& catalogue) {
    std::vector<AIToolHome> places;
    for (const auto& tool : catalogue.tools()) {
        for (const auto& place : tool.homes) {
            for (const char* name : {"huggingface", "torch", "whisper", "llama.cpp", "modelscope", "kagglehub",
                                     "lm-studio", "chrome-devtools-mcp", "ms-playwright-mcp", "claude-cli-nodejs"}) {
                if (fs::path(place.path).filename() == name && place.path.find(".lmstudio") == std::string::npos) {
                    places.push_back(place);
                }
            }
        }
    }
    return places;
}

std::size_t logLinesMentioning(const test::LogCapture& capture, const std::string& text) {
    auto entries = capture.entries();
    return static_cast<std::size_t>(std::count_if(entries.begin(), entries.end(), [&](const LogEntry& entry) {
        return entry.message.find(text) != std::string::npos;
    }));
}

} // namespace

TEST(AIResidueCatalogue, CacheRootCases) {
    struct Case {
        const char* name;
        Environment environment;
        std::string expectedRoot;
        bool absolute;
        std::string prefix;
    };
    const Case cases[] = {
        {"unset", {}, "/home/u/.cache", false, ".cache/"},
        {"inside the home", {{"XDG_CACHE_HOME", "/home/u/var/cache"}}, "/home/u/var/cache", false, "var/cache/"},
        {"outside the home", {{"XDG_CACHE_HOME", "/data/cache"}}, "/data/cache", true, "/data/cache/"},
        {"not absolute", {{"XDG_CACHE_HOME", "relative/cache"}}, "/home/u/.cache", false, ".cache/"},
        {"below a system folder", {{"XDG_CACHE_HOME", "/srv/cache"}}, "/home/u/.cache", false, ".cache/"},
    };
    for (const auto& c : cases) {
        auto catalogue = catalogueWith(c.environment);
        EXPECT_EQ(catalogue.xdgCacheDirectory(), fs::path(c.expectedRoot)) << c.name;
        auto places = cacheRootPlaces(catalogue);
        ASSERT_EQ(places.size(), 10u) << c.name;
        for (const auto& place : places) {
            EXPECT_EQ(place.isAbsolute, c.absolute) << c.name << ": " << place.path;
            EXPECT_TRUE(place.path.starts_with(c.prefix)) << c.name << ": " << place.path;
        }
    }
    // Outside the home, the claimed places are exactly those paths.
    auto claimed = AIResidueCatalogue::claimedPaths(home, {{"XDG_CACHE_HOME", "/data/cache"}});
    std::vector<fs::path> underRoot;
    std::copy_if(claimed.begin(), claimed.end(), std::back_inserter(underRoot),
                 [](const fs::path& path) { return path.native().starts_with("/data/cache"); });
    std::vector<fs::path> expected;
    for (const auto& place : cacheRootPlaces(catalogueWith({{"XDG_CACHE_HOME", "/data/cache"}}))) {
        expected.push_back(place.path);
    }
    EXPECT_EQ(underRoot, expected);
}

TEST(AIResidueCatalogue, DeclaredModelStores) {
    auto catalogue = catalogueWith({{"HF_HOME", "/data/hf"}, {"OLLAMA_MODELS", "models/ollama"}});
    auto tools = catalogue.tools();
    std::vector<const AITool*> declared;
    for (const auto& tool : tools) {
        if (tool.id.starts_with("declared-")) {
            declared.push_back(&tool);
        }
    }
    ASSERT_EQ(declared.size(), 1u);
    EXPECT_EQ(declared[0]->id, "declared-hf_home");
    EXPECT_EQ(declared[0]->name, L("ai.tool.declared", "HF_HOME"));
    EXPECT_FALSE(declared[0]->presence.isDecidable());
    ASSERT_EQ(declared[0]->homes.size(), 1u);
    EXPECT_EQ(declared[0]->homes[0].path, "/data/hf");
    EXPECT_TRUE(declared[0]->homes[0].isAbsolute);
    EXPECT_EQ(declared[0]->homes[0].directories.size(), 1u);
    EXPECT_EQ(catalogue.modelStoreLocationCount(), 17);
    EXPECT_EQ(catalogueWith({}).modelStoreLocationCount(), 16);
    EXPECT_EQ(tools.back().id, "declared-hf_home");
}

TEST(AIResidueCatalogue, AVariableNamingAProtectedFolderIsIgnoredWithOneLogLine) {
    struct Case {
        const char* value;
        bool accepted;
    };
    const Case cases[] = {{"/", false},    {"/home/u", false},       {"/home/u/", false},     {"/home", false},
                          {"/usr", false}, {"/home/u/models", true}, {"/srv/data/hf", false}, {"/data/hf", true}};
    for (const auto& c : cases) {
        test::LogCapture capture;
        auto catalogue = catalogueWith({{"HF_HOME", c.value}, {"XDG_CACHE_HOME", c.value}});
        auto tools = catalogue.tools();
        EXPECT_EQ(toolNamed(tools, "declared-hf_home") != nullptr, c.accepted) << c.value;
        EXPECT_EQ(catalogue.xdgCacheDirectory() != home / ".cache", c.accepted) << c.value;
        auto claimed = AIResidueCatalogue::claimedPaths(home, {{"HF_HOME", c.value}});
        EXPECT_EQ(std::count(claimed.begin(), claimed.end(), fs::path(c.value)), c.accepted ? 1 : 0) << c.value;
        // Once, however often the value is read.
        EXPECT_EQ(logLinesMentioning(capture, "ignoring HF_HOME"), c.accepted ? 0u : 1u) << c.value;
        EXPECT_EQ(logLinesMentioning(capture, std::string("ignoring HF_HOME: <private>")), c.accepted ? 0u : 1u);
    }
}

TEST(AIResidueCatalogue, ClaimedPathsOrder) {
    auto claimed = AIResidueCatalogue::claimedPaths(home, {});
    ASSERT_GE(claimed.size(), 5u);
    EXPECT_EQ(claimed[0], home / ".claude");
    EXPECT_EQ(claimed[1], home / ".local/share/claude");
    EXPECT_EQ(claimed[2], home / ".cache/claude-cli-nodejs");
    EXPECT_EQ(claimed[3], fs::path("/tmp/claude-" + std::to_string(::getuid())));
    EXPECT_EQ(claimed.back(), home / ".paddleocr");
    EXPECT_EQ(std::count(claimed.begin(), claimed.end(), home / ".claude/projects"), 0);
}

// The catalogue names this system's places: the cache root, the
// configuration and data folders, never the other platform's library.
TEST(AIResidueCatalogue, ThisPlatformPlacesOnly) {
    const auto claimed = AIResidueCatalogue::claimedPaths(home, {});
    for (const auto& path : claimed) {
        EXPECT_EQ(path.native().find("Library/"), std::string::npos) << path;
    }
    for (const char* place : {".cache/ms-playwright-mcp", ".config/Claude", ".config/Cursor", ".config/Windsurf",
                              ".config/Antigravity", ".local/share/nomic.ai/GPT4All"}) {
        EXPECT_EQ(std::count(claimed.begin(), claimed.end(), home / place), 1) << place;
    }
}

TEST(AIResidueCatalogue, ExactlyOneFolderCarriesEachRule) {
    auto catalogue = catalogueWith({});
    int sessions = 0, holders = 0, readers = 0, protecting = 0, launchers = 0;
    std::vector<std::string> launcherTools;
    std::vector<std::string> storeIDs = {"ollama",  "lm-studio",   "gpt4all", "huggingface", "pytorch",
                                         "whisper", "llama-cpp",   "keras",   "modelscope",  "kagglehub",
                                         "rembg",   "insightface", "easyocr", "paddleocr"};
    for (const auto& tool : catalogue.tools()) {
        bool isStore = std::find(storeIDs.begin(), storeIDs.end(), tool.id) != storeIDs.end();
        for (const auto& place : tool.homes) {
            for (const auto& folder : place.directories) {
                sessions += folder.sessions ? 1 : 0;
                readers += folder.readBySessionsOf ? 1 : 0;
                protecting += folder.protecting.empty() ? 0 : 1;
                if (folder.versions) {
                    holders += folder.versions->heldBySessionsOf ? 1 : 0;
                    if (folder.versions->launcher) {
                        ++launchers;
                        launcherTools.push_back(tool.id);
                    }
                }
                EXPECT_EQ(folder.kind == AIDirectoryKind::modelWeights, isStore) << tool.id << "/" << folder.path;
            }
        }
    }
    EXPECT_EQ(sessions, 1);
    EXPECT_EQ(holders, 1);
    EXPECT_EQ(readers, 1);
    EXPECT_EQ(protecting, 1);
    EXPECT_EQ(launchers, 3);
    EXPECT_EQ(launcherTools, (std::vector<std::string>{"claude-code", "cursor-agent", "copilot-cli"}));
    auto tools = catalogue.tools();
    // The other platform's Xcode extension is not among them.
    EXPECT_EQ(tools.size(), 24u);
    EXPECT_EQ(toolNamed(tools, "copilot-xcode"), nullptr);
    const auto* claude = toolNamed(tools, "claude-code");
    ASSERT_TRUE(claude);
    const auto& scratch = claude->homes[3];
    EXPECT_TRUE(scratch.isAbsolute);
    EXPECT_TRUE(scratch.mustBeOwnFolder);
    EXPECT_EQ(scratch.path, "/tmp/claude-" + std::to_string(::getuid()));
    EXPECT_EQ(scratch.directories[0].sessions, (SessionOffer{2, 86400, SessionOffer::Naming::sessionIdentifier}));
}
