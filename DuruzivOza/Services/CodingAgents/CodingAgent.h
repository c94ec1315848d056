#pragma once

#include "Model/RunningProcess.h"

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace duruzivoza {

// The AI coding agents the engine recognises among running processes, plus a
// catch-all for agents it only knows by name. Every rule is a fixed text
// comparison; nothing is read from disk.
class CodingAgent {
public:
    enum class Kind { claudeCode, codex, gemini, cursor, copilot, windsurf, continueDev, vsCode, other };

    CodingAgent(Kind kind) : kind_(kind) {}
    static CodingAgent other(std::string name) { return CodingAgent(Kind::other, std::move(name)); }

    Kind kind() const { return kind_; }
    // The carried name of an `other` agent; empty for the named agents.
    const std::string& otherName() const { return name_; }

    // The fixed display title ("Claude Code", "Codex" ...); an `other` agent's
    // own name.
    std::string title() const;

    // The agent an executable (with its arguments) belongs to, if any.
    static std::optional<CodingAgent> owning(std::string_view executable, const std::vector<std::string>& arguments);
    // The title of the agent owning an executable started without arguments.
    static std::optional<std::string> title(std::string_view executable);
    // The agent whose marker variables an environment carries, if any.
    static std::optional<CodingAgent> attributed(const std::map<std::string, std::string>& environment);
    // The environment variables attributed() reads: the agents' marker
    // variables and "AI_AGENT". These are the only variables of another
    // process's environment the engine keeps.
    static std::span<const std::string_view> environmentVariableNames();

    // Whether a running process is this agent's own interactive program (as
    // opposed to a server or tool it started).
    bool isSession(const RunningProcess& process) const;
    // The lower-case executable names of this agent's own runs, in the order
    // they are tried; empty for agents that have none.
    std::span<const std::string_view> sessionProcessNames() const;
    // Where Claude Code keeps its installed versions (a path fragment).
    static constexpr std::string_view claudeVersionsFolder = "/.local/share/claude/versions/";

    friend bool operator==(const CodingAgent&, const CodingAgent&) = default;

private:
    CodingAgent(Kind kind, std::string name) : kind_(kind), name_(std::move(name)) {}

    Kind kind_;
    std::string name_;
};

} // namespace duruzivoza
