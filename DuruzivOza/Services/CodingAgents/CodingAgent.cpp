#include "Services/CodingAgents/CodingAgent.h"

#include "Support/AsciiText.h"
#include "Support/ExecutablePath.h"

#include <array>

namespace duruzivoza {
namespace {

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

std::string joined(const std::vector<std::string>& arguments) {
    std::string result;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (i > 0) {
            result += ' ';
        }
        result += arguments[i];
    }
    return result;
}

constexpr std::array<std::string_view, 10> environmentNames = {"CLAUDECODE",        "CLAUDE_CODE_MESSAGING_SOCKET",
                                                               "CODEX_SANDBOX",     "CODEX_THREAD_ID",
                                                               "CODEX_CI",          "GEMINI_CLI",
                                                               "CURSOR_AGENT",      "COPILOT_MODEL",
                                                               "COPILOT_ALLOW_ALL", "AI_AGENT"};

constexpr std::array<std::string_view, 1> claudeNames = {"claude"};
constexpr std::array<std::string_view, 1> codexNames = {"codex"};
constexpr std::array<std::string_view, 2> cursorNames = {"cursor", "cursor-agent"};
constexpr std::array<std::string_view, 1> copilotNames = {"copilot"};

} // namespace

std::string CodingAgent::title() const {
    switch (kind_) {
    case Kind::claudeCode:
        return "Claude Code";
    case Kind::codex:
        return "Codex";
    case Kind::gemini:
        return "Gemini CLI";
    case Kind::cursor:
        return "Cursor";
    case Kind::copilot:
        return "GitHub Copilot";
    case Kind::windsurf:
        return "Windsurf";
    case Kind::continueDev:
        return "Continue";
    case Kind::vsCode:
        return "VS Code";
    case Kind::other:
        return name_;
    }
    return name_;
}

std::optional<CodingAgent> CodingAgent::owning(std::string_view executable, const std::vector<std::string>& arguments) {
    const std::string name = asciiLowered(ExecutablePath::lastComponent(executable));
    const std::string args = joined(arguments);

    if (name == "claude" || name == "claude.exe" || contains(executable, claudeVersionsFolder)) {
        return Kind::claudeCode;
    }
    if (contains(executable, "/Claude.app/")) {
        return other("Claude");
    }
    if (name == "codex" || contains(executable, "/Codex.app/") || contains(args, "@openai/codex")) {
        return Kind::codex;
    }
    if (contains(executable, "/ChatGPT.app/")) {
        return other("ChatGPT");
    }
    if (name == "cursor-agent" || contains(executable, "/Cursor.app/") || contains(args, "cursor-agent")) {
        return Kind::cursor;
    }
    if (name.starts_with("language_server_macos") || contains(executable, "/.codeium/") ||
        contains(executable, "/Windsurf.app/")) {
        return Kind::windsurf;
    }
    if (name.starts_with("copilot") || contains(executable, "/GitHub Copilot for Xcode.app/") ||
        contains(args, "@github/copilot")) {
        return Kind::copilot;
    }
    if (contains(args, "/bin/gemini") || contains(args, "@google/gemini-cli")) {
        return Kind::gemini;
    }
    if (name == "continue-binary") {
        return Kind::continueDev;
    }
    if (contains(executable, "/Visual Studio Code.app/")) {
        return Kind::vsCode;
    }
    return std::nullopt;
}

std::optional<std::string> CodingAgent::title(std::string_view executable) {
    auto agent = owning(executable, {});
    if (!agent) {
        return std::nullopt;
    }
    return agent->title();
}

std::optional<CodingAgent> CodingAgent::attributed(const std::map<std::string, std::string>& environment) {
    auto has = [&environment](const char* key) { return environment.contains(key); };
    std::string_view agent;
    if (auto found = environment.find("AI_AGENT"); found != environment.end()) {
        agent = found->second;
    }

    if (has("CLAUDECODE") || has("CLAUDE_CODE_MESSAGING_SOCKET")) {
        return Kind::claudeCode;
    }
    if (agent.starts_with("claude-code")) {
        return Kind::claudeCode;
    }
    if (has("CODEX_SANDBOX") || has("CODEX_THREAD_ID") || has("CODEX_CI")) {
        return Kind::codex;
    }
    if (has("GEMINI_CLI")) {
        return Kind::gemini;
    }
    if (has("CURSOR_AGENT")) {
        return Kind::cursor;
    }
    if (has("COPILOT_MODEL") || has("COPILOT_ALLOW_ALL")) {
        return Kind::copilot;
    }
    if (agent.starts_with("github-copilot")) {
        return Kind::copilot;
    }
    // Any other agent that names itself: the first non-empty piece before "_".
    std::size_t start = agent.find_first_not_of('_');
    if (start != std::string_view::npos) {
        std::size_t end = agent.find('_', start);
        return other(std::string(agent.substr(start, end == std::string_view::npos ? end : end - start)));
    }
    return std::nullopt;
}

std::span<const std::string_view> CodingAgent::environmentVariableNames() { return environmentNames; }

std::span<const std::string_view> CodingAgent::sessionProcessNames() const {
    switch (kind_) {
    case Kind::claudeCode:
        return claudeNames;
    case Kind::codex:
        return codexNames;
    case Kind::cursor:
        return cursorNames;
    case Kind::copilot:
        return copilotNames;
    default:
        return {};
    }
}

bool CodingAgent::isSession(const RunningProcess& process) const {
    if (kind_ == Kind::claudeCode && contains(process.path, claudeVersionsFolder)) {
        return true;
    }
    const std::string name = asciiLowered(process.name);
    for (auto entry : sessionProcessNames()) {
        if (name == entry || (name.starts_with(entry) && name.size() > entry.size() && name[entry.size()] == '.')) {
            return true;
        }
    }
    return false;
}

} // namespace duruzivoza
