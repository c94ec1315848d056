#include "Modules/DevServers/DetachedTool.h"

#include <gtest/gtest.h>

namespace duruzivoza {
namespace {

using Role = DetachedTool::Role;

TEST(DetachedToolTests, Recognize) {
    struct Case {
        const char* name;
        std::string path;
        std::string executable;
        std::vector<std::string> arguments;
        std::optional<Role> role;
        std::optional<CodingAgent::Kind> agent = std::nullopt;
    };
    const std::string cursorHelper =
        "/Applications/Cursor.app/Contents/Frameworks/Cursor Helper (Plugin).app/Contents/MacOS/Cursor Helper (Plugin)";
    const std::vector<Case> cases{
        {"editor helper with --type=",
         cursorHelper,
         "Cursor Helper (Plugin)",
         {"x", "--type=utility"},
         Role::companion,
         CodingAgent::Kind::cursor},
        {"editor helper without --type=", cursorHelper, "Cursor Helper (Plugin)", {"x", "--other"}, std::nullopt},
        {"application executable",
         "/Applications/Claude.app/Contents/MacOS/Claude",
         "Claude",
         {"Claude"},
         std::nullopt},
        {"Claude runtime inside a bundle path",
         "/home/u/Library/Application Support/Claude/claude-code/2.0/claude.app/Contents/MacOS/claude",
         "claude",
         {"claude", "mcp", "serve"},
         Role::server,
         CodingAgent::Kind::claudeCode},
        {"language server", "/opt/x/Language_Server_macos_arm", "Language_Server_macos_arm", {"ls"}, Role::companion},
        {"codeium folder",
         "/home/u/.codeium/bin/thing",
         "thing",
         {"thing"},
         Role::companion,
         CodingAgent::Kind::windsurf},
        {"MCP package without agent",
         "/usr/bin/node",
         "node",
         {"node", "/opt/tools/mcp-server-git/index.js"},
         Role::server},
        {"plain node", "/usr/bin/node", "node", {"node", "server.js"}, std::nullopt},
        {"agent serving MCP",
         "/home/u/.local/bin/claude",
         "claude",
         {"claude", "mcp", "serve"},
         Role::server,
         CodingAgent::Kind::claudeCode},
        {"agent exec",
         "/usr/local/bin/codex",
         "codex",
         {"codex", "exec", "fix the bug"},
         Role::background,
         CodingAgent::Kind::codex},
        {"agent alone", "/usr/local/bin/codex", "codex", {"codex"}, Role::interactive, CodingAgent::Kind::codex},
        {"agent without arguments", "/usr/local/bin/codex", "codex", {}, Role::interactive, CodingAgent::Kind::codex},
        {"worker-server wins",
         "/usr/local/bin/codex",
         "codex",
         {"codex", "worker-server", "--stdio"},
         Role::companion,
         CodingAgent::Kind::codex},
        {"-p whole argument",
         "/home/u/.local/bin/claude",
         "claude",
         {"claude", "-p", "hi"},
         Role::background,
         CodingAgent::Kind::claudeCode},
        {"-pX is no word",
         "/home/u/.local/bin/claude",
         "claude",
         {"claude", "-pX"},
         Role::interactive,
         CodingAgent::Kind::claudeCode},
        {"first argument is not a word",
         "/home/u/.local/bin/claude",
         "claude",
         {"exec"},
         Role::interactive,
         CodingAgent::Kind::claudeCode},
    };
    for (const auto& testCase : cases) {
        auto tool = DetachedTool::recognize(testCase.path, testCase.executable, testCase.arguments);
        if (!testCase.role) {
            EXPECT_FALSE(tool) << testCase.name;
            continue;
        }
        ASSERT_TRUE(tool) << testCase.name;
        EXPECT_EQ(tool->role, *testCase.role) << testCase.name;
        if (testCase.agent) {
            ASSERT_TRUE(tool->agent) << testCase.name;
            EXPECT_EQ(tool->agent->kind(), *testCase.agent) << testCase.name;
        }
    }
}

TEST(DetachedToolTests, ModelContextServerWords) {
    struct Case {
        std::vector<std::string> arguments;
        bool expected;
    };
    const std::vector<Case> cases{
        {{"node", "/usr/lib/node_modules/@modelcontextprotocol/server-filesystem/dist/index.js"}, true},
        {{"npx", "chrome-devtools-mcp@latest"}, true},
        {{"uvx", "mcp-server-git"}, true},
        {{"xcodebuildmcp"}, true},
        {{"python3", "-m", "MCP_Server"}, true},
        {{"tool", "--stdio"}, false},
        {{"node", "mcpx"}, true},
        {{"node", "smcpx"}, false},
        {{"node", "téstmcp"}, true},
        {{"node", "servermcp2"}, false},
        {{}, false},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(DetachedTool::isModelContextServer(testCase.arguments), testCase.expected)
            << (testCase.arguments.empty() ? "" : testCase.arguments.back());
    }
}

} // namespace
} // namespace duruzivoza
