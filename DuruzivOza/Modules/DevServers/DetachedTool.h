#pragma once

#include "Services/CodingAgents/CodingAgent.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace duruzivoza {

// A developer tool that keeps running on its own after the program that
// started it: an MCP server, an editor's helper or language server, or a
// coding agent's own interactive or background run. Recognised from the
// executable's path and name and the launch arguments alone.
struct DetachedTool {
    enum class Role {
        // Started for a client: an MCP server, an agent's app or stdio server.
        server,
        // An editor's helper process, a language server or similar.
        companion,
        // An agent's own run without server or background words.
        interactive,
        // An agent's one-shot or scripted run (print or prompt mode, exec).
        background,
    };

    std::optional<CodingAgent> agent;
    Role role = Role::interactive;

    // The tool a process is, or none. `arguments` are the launch arguments,
    // the first being the program as started.
    static std::optional<DetachedTool> recognize(std::string_view path, std::string_view name,
                                                 const std::vector<std::string>& arguments);

    // Whether the arguments name a Model Context Protocol server: some word of
    // some argument (lower-cased, split at everything that is neither a letter
    // nor a number) begins or ends with "mcp" or is "modelcontextprotocol".
    static bool isModelContextServer(const std::vector<std::string>& arguments);

    // Where the Claude desktop application keeps its own copy of Claude Code.
    static constexpr std::string_view claudeDesktopRuntime = "/Application Support/Claude/claude-code/";

    friend bool operator==(const DetachedTool&, const DetachedTool&) = default;
};

} // namespace duruzivoza
