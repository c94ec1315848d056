#include "Services/CodingAgents/CodingAgent.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace duruzivoza;
using Kind = CodingAgent::Kind;

TEST(CodingAgent, Titles) {
    const std::pair<CodingAgent, const char*> cases[] = {
        {Kind::claudeCode, "Claude Code"},  {Kind::codex, "Codex"},
        {Kind::gemini, "Gemini CLI"},       {Kind::cursor, "Cursor"},
        {Kind::copilot, "GitHub Copilot"},  {Kind::windsurf, "Windsurf"},
        {Kind::continueDev, "Continue"},    {Kind::vsCode, "VS Code"},
        {CodingAgent::other("amp"), "amp"},
    };
    for (const auto& [agent, title] : cases) {
        EXPECT_EQ(agent.title(), title);
    }
    EXPECT_NE(CodingAgent::other("amp"), CodingAgent::other("Amp"));
    EXPECT_NE(CodingAgent::other(""), CodingAgent(Kind::claudeCode));
}

TEST(CodingAgent, OwningExecutableInRuleOrder) {
    struct Case {
        const char* executable;
        std::vector<std::string> arguments;
        std::optional<CodingAgent> agent;
    };
    const Case cases[] = {
        {"/usr/local/bin/claude", {}, Kind::claudeCode},
        {"/Users/u/.local/share/claude/versions/1.2.3", {}, Kind::claudeCode},
        {"C:/tools/Claude.EXE", {}, Kind::claudeCode},
        // The main executable of the desktop app is named claude: the first rule wins.
        {"/Applications/Claude.app/Contents/MacOS/Claude", {}, Kind::claudeCode},
        {"/Applications/Claude.app/Contents/Frameworks/Claude Helper.app/Contents/MacOS/Claude Helper",
         {},
         CodingAgent::other("Claude")},
        {"/usr/local/bin/node", {"node", "/usr/lib/node_modules/@openai/codex/bin/codex.js"}, Kind::codex},
        {"/usr/local/bin/node", {"node", "/usr/lib/node_modules/@google/gemini-cli/dist/index.js"}, Kind::gemini},
        {"/usr/local/bin/node", {"node", "server.js"}, std::nullopt},
        {"/opt/codex/Codex", {}, Kind::codex},
        {"/Applications/ChatGPT.app/Contents/MacOS/ChatGPT", {}, CodingAgent::other("ChatGPT")},
        // Inside Cursor, but the arguments name Codex, which is tested first.
        {"/Applications/Cursor.app/Contents/MacOS/Cursor", {"--ext", "@openai/codex"}, Kind::codex},
        {"/Applications/Cursor.app/Contents/MacOS/Cursor", {}, Kind::cursor},
        {"/home/u/.local/bin/Cursor-Agent", {}, Kind::cursor},
        {"/usr/bin/node", {"node", "/x/cursor-agent/index.js"}, Kind::cursor},
        {"/x/language_server_macos_arm64", {}, Kind::windsurf},
        {"/home/u/.codeium/bin/ls", {}, Kind::windsurf},
        {"/usr/bin/copilot-language-server", {}, Kind::copilot},
        {"/usr/bin/node", {"node", "/lib/@github/copilot/index.js"}, Kind::copilot},
        {"/usr/bin/node", {"/home/u/.npm/bin/gemini"}, Kind::gemini},
        {"/home/u/.continue/continue-binary", {}, Kind::continueDev},
        {"/Applications/Visual Studio Code.app/Contents/MacOS/Electron", {}, Kind::vsCode},
        // Texts other than the last component are compared as written.
        {"/Applications/cursor.app/Contents/MacOS/x", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.executable);
        EXPECT_EQ(CodingAgent::owning(c.executable, c.arguments), c.agent);
    }
    EXPECT_EQ(CodingAgent::title("/usr/local/bin/claude"), std::optional<std::string>("Claude Code"));
    EXPECT_EQ(CodingAgent::title("/Applications/Claude.app/Contents/Frameworks/Claude Helper.app/Contents/MacOS/Claude "
                                 "Helper"),
              std::optional<std::string>("Claude"));
    EXPECT_EQ(CodingAgent::title("/usr/bin/node"), std::nullopt);
}

TEST(CodingAgent, AttributedByEnvironmentInRuleOrder) {
    struct Case {
        std::map<std::string, std::string> environment;
        std::optional<CodingAgent> agent;
    };
    const Case cases[] = {
        {{}, std::nullopt},
        {{{"CLAUDECODE", ""}}, Kind::claudeCode},
        {{{"CLAUDE_CODE_MESSAGING_SOCKET", "/tmp/x/123.sock"}}, Kind::claudeCode},
        // The earlier rule wins.
        {{{"CLAUDECODE", "1"}, {"CODEX_SANDBOX", "seatbelt"}}, Kind::claudeCode},
        {{{"AI_AGENT", "claude-code_2"}, {"GEMINI_CLI", "1"}}, Kind::claudeCode},
        {{{"CODEX_THREAD_ID", "t"}, {"GEMINI_CLI", "1"}}, Kind::codex},
        {{{"CODEX_CI", "1"}}, Kind::codex},
        {{{"GEMINI_CLI", "1"}, {"CURSOR_AGENT", "1"}}, Kind::gemini},
        {{{"CURSOR_AGENT", "1"}, {"COPILOT_MODEL", "x"}}, Kind::cursor},
        {{{"COPILOT_ALLOW_ALL", "true"}}, Kind::copilot},
        {{{"AI_AGENT", "github-copilot-cli"}}, Kind::copilot},
        {{{"AI_AGENT", "amp_cli"}}, CodingAgent::other("amp")},
        {{{"AI_AGENT", "__goose__x"}}, CodingAgent::other("goose")},
        {{{"AI_AGENT", "___"}}, std::nullopt},
        {{{"AI_AGENT", ""}}, std::nullopt},
        // Only the presence of a marker counts, and only its exact name.
        {{{"claudecode", "1"}, {"HOME", "/home/u"}}, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CodingAgent::attributed(c.environment), c.agent);
    }
}

TEST(CodingAgent, EveryVariableTheRulesReadIsKeptFromAnEnvironment) {
    auto names = CodingAgent::environmentVariableNames();
    for (const char* name :
         {"CLAUDECODE", "CLAUDE_CODE_MESSAGING_SOCKET", "CODEX_SANDBOX", "CODEX_THREAD_ID", "CODEX_CI", "GEMINI_CLI",
          "CURSOR_AGENT", "COPILOT_MODEL", "COPILOT_ALLOW_ALL", "AI_AGENT"}) {
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
        // Each of them on its own decides something.
        EXPECT_TRUE(CodingAgent::attributed({{name, "x"}}).has_value()) << name;
    }
    EXPECT_EQ(names.size(), 10u);
}

TEST(CodingAgent, InteractiveSessions) {
    auto process = [](const char* name, const char* path = "") {
        return RunningProcess(100, name, path, {}, 0, true, true, 1);
    };
    const CodingAgent claude = Kind::claudeCode;
    EXPECT_TRUE(claude.isSession(process("claude")));
    EXPECT_TRUE(claude.isSession(process("Claude")));
    EXPECT_TRUE(claude.isSession(process("claude.exe")));
    EXPECT_FALSE(claude.isSession(process("claudette")));
    EXPECT_FALSE(claude.isSession(process("claude-helper")));
    EXPECT_TRUE(claude.isSession(process("2.1.0", "/home/u/.local/share/claude/versions/2.1.0")));

    EXPECT_TRUE(CodingAgent(Kind::codex).isSession(process("codex.js")));
    EXPECT_FALSE(CodingAgent(Kind::codex).isSession(process("claude")));
    EXPECT_TRUE(CodingAgent(Kind::cursor).isSession(process("Cursor")));
    EXPECT_TRUE(CodingAgent(Kind::cursor).isSession(process("cursor-agent")));
    EXPECT_TRUE(CodingAgent(Kind::copilot).isSession(process("copilot")));
    EXPECT_FALSE(CodingAgent(Kind::copilot).isSession(process("copilot-language-server")));
    // Only Claude Code is recognised by its versions folder.
    EXPECT_FALSE(CodingAgent(Kind::codex).isSession(process("x", "/home/u/.local/share/claude/versions/2.1.0")));

    for (const CodingAgent& agent :
         {CodingAgent(Kind::gemini), CodingAgent(Kind::windsurf), CodingAgent(Kind::continueDev),
          CodingAgent(Kind::vsCode), CodingAgent::other("claude")}) {
        SCOPED_TRACE(agent.title());
        EXPECT_TRUE(agent.sessionProcessNames().empty());
        for (const char* name : {"claude", "codex", "cursor", "copilot", "gemini", "windsurf"}) {
            EXPECT_FALSE(agent.isSession(process(name, "/home/u/.local/share/claude/versions/1")));
        }
    }
}
