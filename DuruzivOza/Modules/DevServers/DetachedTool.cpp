/*
 * Sorts a process into a tool role from its path, name and arguments, without looking at the
 * running system. recognize() goes through its rules in order and the first match wins, so moving
 * a rule can change a role. The role in turn decides how AgentLeftoverFinder treats the process.
 * Where no agent owns the program, the words of its arguments can still mark it as an MCP server.
 */
#include "Modules/DevServers/DetachedTool.h"

#include "Support/ExecutablePath.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <unordered_set>

namespace duruzivoza {
namespace {

// Compared as case-sensitive prefixes, so "Code Helper (Renderer)" matches.
constexpr std::array<std::string_view, 3> editorHelpers{"Cursor Helper", "Windsurf Helper", "Code Helper"};
// Must stay lower-case: these are compared as prefixes with the lowered process name.
constexpr std::array<std::string_view, 2> companions{"language_server_macos", "continue-binary"};

// Compared with whole arguments, so "--server=1" does not match "--server".
const std::unordered_set<std::string_view>& serverWords() {
    static const std::unordered_set<std::string_view> words{"--stdio", "--server", "app-server", "mcp-server", "mcp"};
    return words;
}

const std::unordered_set<std::string_view>& backgroundWords() {
    static const std::unordered_set<std::string_view> words{"-p", "--print", "--prompt", "exec"};
    return words;
}

std::string lowercasedToolName(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return result;
}

bool startsWithAny(std::string_view text, auto&& prefixes) {
    return std::any_of(prefixes.begin(), prefixes.end(),
                       [&](std::string_view prefix) { return text.starts_with(prefix); });
}

// Expects a lower-cased word: "mcp", "mcpserver" and "fastmcp" match, "amcpb" does not.
bool namesModelContextServer(const std::string& word) {
    return word.starts_with("mcp") || word.ends_with("mcp") || word == "modelcontextprotocol";
}

// Whether some word of the text (lower-cased; split at every code point that
// is neither a letter nor a number; invalid bytes split too) names an MCP server.
bool hasModelContextWord(std::string_view text) {
    std::string word;
    std::int32_t position = 0;
    const auto length = static_cast<std::int32_t>(text.size());
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    while (position < length) {
        UChar32 c;
        U8_NEXT(bytes, position, length, c);
        // U8_NEXT yields a negative value for invalid bytes; testing that first makes them split
        // words. Underscores split too, so "My_MCP.js" is read as "my", "mcp", "js".
        bool wordCharacter = c >= 0 && (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_N_MASK)) != 0;
        if (!wordCharacter) {
            if (!word.empty() && namesModelContextServer(word)) {
                return true;
            }
            word.clear();
            continue;
        }
        UChar32 lower = u_tolower(c);
        char buffer[U8_MAX_LENGTH];
        std::int32_t written = 0;
        UBool failed = false;
        U8_APPEND(reinterpret_cast<std::uint8_t*>(buffer), written, U8_MAX_LENGTH, lower, failed);
        if (!failed) {
            word.append(buffer, static_cast<std::size_t>(written));
        }
    }
    // The last word has no separator after it, so it is tested here.
    return !word.empty() && namesModelContextServer(word);
}

} // namespace

std::optional<DetachedTool> DetachedTool::recognize(std::string_view path, std::string_view name,
                                                    const std::vector<std::string>& arguments) {
    auto agent = CodingAgent::owning(path, arguments);
    bool helperProcess = std::any_of(arguments.begin(), arguments.end(),
                                     [](const std::string& argument) { return argument.starts_with("--type="); });
    // Stands before the bundle test, which would otherwise turn away a helper that is the main
    // program of its own bundle.
    if (helperProcess && startsWithAny(name, editorHelpers)) {
        return DetachedTool{agent, Role::companion};
    }
    // Ordinary applications are not detached tools. Claude Code's copy in the desktop
    // application's folder is let through to the rules below.
    if (ExecutablePath::isBundleMain(path) && path.find(claudeDesktopRuntime) == std::string_view::npos) {
        return std::nullopt;
    }
    if (startsWithAny(lowercasedToolName(name), companions)) {
        return DetachedTool{agent, Role::companion};
    }
    if (path.find("/.codeium/") != std::string_view::npos) {
        return DetachedTool{agent, Role::companion};
    }
    if (!agent) {
        if (isModelContextServer(arguments)) {
            return DetachedTool{std::nullopt, Role::server};
        }
        return std::nullopt;
    }
    std::unordered_set<std::string_view> words;
    // Starts at 1 so that the program's own name cannot pass for a role word. The set holds views
    // into `arguments`, which outlives it.
    for (std::size_t index = 1; index < arguments.size(); ++index) {
        words.insert(arguments[index]);
    }
    auto sharesWith = [&](const std::unordered_set<std::string_view>& table) {
        return std::any_of(words.begin(), words.end(), [&](std::string_view word) { return table.contains(word); });
    };
    if (words.contains("worker-server")) {
        return DetachedTool{agent, Role::companion};
    }
    // Asked before the background words: an agent run with both "exec" and "--stdio" is a server,
    // which the finder may report after 1800 seconds instead of 43200.
    if (sharesWith(serverWords())) {
        return DetachedTool{agent, Role::server};
    }
    if (sharesWith(backgroundWords())) {
        return DetachedTool{agent, Role::background};
    }
    return DetachedTool{agent, Role::interactive};
}

bool DetachedTool::isModelContextServer(const std::vector<std::string>& arguments) {
    return std::any_of(arguments.begin(), arguments.end(),
                       [](const std::string& argument) { return hasModelContextWord(argument); });
}

} // namespace duruzivoza
