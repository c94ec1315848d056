#include "Services/AITools/LiveProcesses.h"

#include "Services/Processes/ProcessList.h"
#include "Support/CleanerLog.h"
#include "Support/PathIdentity.h"

#include <array>

namespace duruzivoza {

std::optional<LiveProcesses> LiveProcesses::current(const ProcessList& processList) {
    std::vector<RunningProcess> processes;
    try {
        processes = processList.snapshot();
    } catch (const ProcessListError& error) {
        CleanerLog::measurement().error("could not read running processes: %{public}s", {error.description()});
        return std::nullopt;
    }
    return of(processes);
}

LiveProcesses LiveProcesses::of(const std::vector<RunningProcess>& processes) {
    static const std::array<CodingAgent, 8> agents{CodingAgent::Kind::claudeCode,  CodingAgent::Kind::codex,
                                                   CodingAgent::Kind::gemini,      CodingAgent::Kind::cursor,
                                                   CodingAgent::Kind::copilot,     CodingAgent::Kind::windsurf,
                                                   CodingAgent::Kind::continueDev, CodingAgent::Kind::vsCode};
    LiveProcesses snapshot;
    for (const auto& process : processes) {
        if (!process.path.empty()) {
            snapshot.executables.insert(PathIdentity::canonical(process.path));
        }
    }
    for (const auto& process : processes) {
        for (const auto& agent : agents) {
            if (agent.isSession(process)) {
                snapshot.sessions.push_back(
                    Session{agent, process.startDate.value_or(std::chrono::system_clock::time_point{})});
                break;
            }
        }
    }
    return snapshot;
}

const LiveProcesses& LiveProcesses::idle() {
    static const LiveProcesses nothing;
    return nothing;
}

std::optional<std::chrono::system_clock::time_point> LiveProcesses::oldestSession(const CodingAgent& agent) const {
    std::optional<std::chrono::system_clock::time_point> oldest;
    for (const auto& session : sessions) {
        if (session.agent == agent && (!oldest || session.startedAt < *oldest)) {
            oldest = session.startedAt;
        }
    }
    return oldest;
}

} // namespace duruzivoza
