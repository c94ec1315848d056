// The AI tool module as the program makes it, over generated homes laid out
// as a desktop where the coding tools were installed with npm: a tool is
// installed where the session finds it, not only in fixed folders.
#include "DeruzevApp/Support/MachineStandIns.h"
#include "DeruzevApp/Support/ScanRows.h"
#include "Services/AITools/AIGroup.h"
#include "Store/Modules/ModuleDescriptions.h"
#include "Store/Settings/Preferences.h"
#include "Store/Settings/UserDefaults.h"
#include "Support/Localization.h"
#include "TestSupport/FakeCommandRunner.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>

using namespace deruzev;
using deruzev::test::rowWithID;

namespace {

namespace fs = std::filesystem;

// A home where Claude Code and Codex left their usual folders, and where npm
// may have put their programs.
struct NodeDesktop {
    duruzivoza::test::TemporaryFolder folder;
    fs::path home = folder.folder("home");
    fs::path root = folder.folder("root");
    std::map<std::string, std::string> environment{{"HOME", home.native()}, {"PATH", "/usr/local/bin:/usr/bin:/bin"}};

    NodeDesktop() {
        folder.write("home/.claude/settings.json", "{}");
        folder.write("home/.claude/debug/latest.txt", std::string(2048, 'd'));
        folder.write("home/.cache/claude-cli-nodejs/-home-project/mcp-logs/a.txt", std::string(4096, 'c'));
        folder.write("home/.codex/config.toml", "model = \"o4\"\n");
        folder.write("home/.codex/log/codex-tui.log", std::string(1024, 'l'));
        folder.write("root/usr/bin/env", "");
    }

    // npm's layout under a prefix: the packages in lib/node_modules and a
    // link to each program in bin.
    void installWithNpm(const std::string& prefix) const {
        const auto base = home / prefix;
        for (const auto& [name, script] :
             {std::pair<std::string, std::string>{"claude", "@anthropic-ai/claude-code/cli.js"},
              {"codex", "@openai/codex/bin/codex.js"}}) {
            const auto program = folder.write((fs::path("home") / prefix / "lib/node_modules" / script).native(),
                                              "#!/usr/bin/env node\n");
            ::chmod(program.c_str(), 0755);
            fs::create_directories(base / "bin");
            fs::create_symlink(fs::path("../lib/node_modules") / script, base / "bin" / name);
        }
    }

    std::shared_ptr<const duruzivoza::Cleaner> module() const {
        ModuleSettings settings;
        settings.home = [home = home] { return home; };
        settings.systemRoot = root;
        settings.environment = [environment = environment] { return environment; };
        settings.runner = std::make_shared<duruzivoza::test::FakeCommandRunner>();
        test::giveNoSessionBus(settings);
        test::giveMachineStandIns(settings);
        UserDefaults defaults(folder.folder("settings"));
        Preferences preferences(defaults);
        return ModuleDescriptions::aiResidue().make(settings, preferences);
    }
};

} // namespace

TEST(AIResidueModule, RealDesktopToolsInstalledWithNpmAreFoundWhereTheSessionFindsThem) {
    struct Case {
        const char* name;
        std::function<void(NodeDesktop&)> arrange;
        bool installed;
    };
    const std::vector<Case> cases{
        {"on the session's PATH, in a prefix of no known name",
         [](NodeDesktop& desktop) {
             desktop.installWithNpm("tools/node");
             desktop.environment["PATH"] = (desktop.home / "tools/node/bin").native() + ":/usr/bin:/bin";
         },
         true},
        {"under nvm, from a session whose PATH does not name it",
         [](NodeDesktop& desktop) { desktop.installWithNpm(".nvm/versions/node/v22.11.0"); }, true},
        {"under nvm where $NVM_DIR puts it",
         [](NodeDesktop& desktop) {
             desktop.installWithNpm(".config/nvm/versions/node/v20.18.1");
             desktop.environment["NVM_DIR"] = (desktop.home / ".config/nvm").native();
         },
         true},
        {"in the prefix ~/.npmrc names",
         [](NodeDesktop& desktop) {
             desktop.installWithNpm(".npm-packages");
             desktop.folder.write("home/.npmrc", "; npm settings\nfund=false\nprefix = ${HOME}/.npm-packages\n");
         },
         true},
        {"in ~/.npm-global", [](NodeDesktop& desktop) { desktop.installWithNpm(".npm-global"); }, true},
        {"nowhere", [](NodeDesktop&) {}, false},
        {"under a $NVM_DIR the check of folders refuses (the home itself)",
         [](NodeDesktop& desktop) {
             desktop.installWithNpm("versions/node/v22.11.0");
             desktop.environment["NVM_DIR"] = desktop.home.native();
         },
         false},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        NodeDesktop desktop;
        testCase.arrange(desktop);
        const auto result = desktop.module()->scan(std::stop_token{});
        for (const auto& [id, tool] : {std::pair<std::string, std::string>{"ai.claude-code.cache", "Claude Code"},
                                       {"ai.codex-cli.cache", "Codex CLI"}}) {
            const auto* cache = rowWithID(result, id);
            ASSERT_NE(cache, nullptr) << id;
            if (testCase.installed) {
                // An installed tool's cache is offered, never chosen for the user.
                EXPECT_EQ(cache->groupID, duruzivoza::AIGroup::tooling) << id;
                EXPECT_EQ(cache->risk, duruzivoza::RiskTier::off) << id;
                EXPECT_EQ(cache->warning, duruzivoza::L("ai.warning.cache")) << id;
            } else {
                EXPECT_EQ(cache->groupID, duruzivoza::AIGroup::residue) << id;
                EXPECT_EQ(cache->risk, duruzivoza::RiskTier::on) << id;
                EXPECT_EQ(cache->warning, duruzivoza::L("ai.gone.warning.cache", tool)) << id;
            }
        }
    }
}
