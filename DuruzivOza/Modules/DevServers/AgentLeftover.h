#pragma once

#include "Model/RunningProcess.h"
#include "Services/CodingAgents/CodingAgent.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace duruzivoza {

// A family of processes that a coding agent or its tools left behind: the
// orphaned process at its top and everything below it.
struct AgentLeftover {
    enum class Reason {
        // An automation browser started for a one-shot capture, still running.
        hungCapture,
        // Started under a coding agent whose own run is gone.
        ownerEnded,
        // An automation browser whose driving program is gone.
        driverEnded,
        // A detached tool whose client is gone.
        clientGone,
    };

    RunningProcess root;
    bool isBrowser = false;
    // The agent held responsible; none when no agent can be named.
    std::optional<CodingAgent> agent;
    Reason reason = Reason::clientGone;
    // The root's arguments in short form.
    std::string commandSummary;
    // The root's pid first, then every descendant's.
    std::vector<std::int32_t> pids;
    // The known private memory of the whole family.
    std::int64_t footprintBytes = 0;

    friend bool operator==(const AgentLeftover&, const AgentLeftover&) = default;
};

} // namespace duruzivoza
