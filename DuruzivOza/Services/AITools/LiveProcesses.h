#pragma once

#include "Model/RunningProcess.h"
#include "Services/CodingAgents/CodingAgent.h"

#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace duruzivoza {

class ProcessList;

// What is running at the start of an AI residue scan, reduced to what the
// offering rules need: the executables in use (a version a process runs from
// is kept) and the live coding-agent sessions with their start (what a live
// session may still read is kept).
struct LiveProcesses {
    struct Session {
        CodingAgent agent;
        std::chrono::system_clock::time_point startedAt;

        friend bool operator==(const Session&, const Session&) = default;
    };

    // Executable paths of running processes, links resolved and standardized.
    std::set<std::string> executables{};
    // Live sessions in process-table order.
    std::vector<Session> sessions{};

    // The snapshot of a process table; none (and one log line) when the
    // table cannot be read.
    static std::optional<LiveProcesses> current(const ProcessList& processList);
    // The snapshot of a list of processes. A process whose start date is not
    // known counts as started at the epoch, so what it may read stays.
    static LiveProcesses of(const std::vector<RunningProcess>& processes);
    // Nothing running.
    static const LiveProcesses& idle();

    // The start of the earliest live session of the agent; none without one.
    std::optional<std::chrono::system_clock::time_point> oldestSession(const CodingAgent& agent) const;

    friend bool operator==(const LiveProcesses&, const LiveProcesses&) = default;
};

} // namespace duruzivoza
