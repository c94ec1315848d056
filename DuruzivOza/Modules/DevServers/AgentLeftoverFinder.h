#pragma once

#include "Model/RunningProcess.h"
#include "Modules/DevServers/AgentLeftover.h"
#include "Modules/DevServers/DetachedTool.h"
#include "Modules/DevServers/ProcessAdoption.h"
#include "Services/Processes/ProcessLaunch.h"
#include "Services/Processes/ProcessList.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace duruzivoza {

// Finds, in one snapshot of the process table, the processes that coding
// agents and their tools left running (headless browsers, MCP servers, editor
// companions, one-shot agent runs, children of a finished agent run) once they
// have been orphaned long enough, each with its family of descendants. Reads
// only; never signals anything.
//
// A process's name is taken from its executable path, never from the kernel's
// short command name; a process without a start date is never old enough.
// Orphans count when the adoption test says their parent adopted them (pid 1,
// the user's service manager, a container's init). Programs in the system's
// own folders are passed over, except script interpreters, whose arguments
// decide.
class AgentLeftoverFinder {
public:
    using Date = std::chrono::system_clock::time_point;
    using LaunchReader = std::function<ProcessLaunch(std::int32_t)>;
    using PortReader = std::function<std::vector<std::uint16_t>(std::int32_t)>;
    // Whether a process belongs to the user the scan runs for.
    using OwnershipTest = std::function<bool(std::int32_t)>;

    // Ages in seconds.
    static constexpr double candidateAge = 900;
    static constexpr double shortWait = 1800;
    static constexpr double longWait = 43200;
    static constexpr std::size_t summaryLimit = 60;

    // Without an ownership test every process that can be signalled may be a
    // root; with one, only the user's own. A family's members that carry a
    // bound instead of their footprint (a snapshot's processes) have their
    // private memory read through `privateMemory`; without one they count
    // 0.
    AgentLeftoverFinder(std::vector<RunningProcess> processes, LaunchReader readLaunch, PortReader listeningPorts,
                        Date now, std::int32_t ownPID, AdoptionTest adopted, OwnershipTest isOwn = nullptr,
                        ProcessList::PrivateMemoryReader privateMemory = nullptr);

    // The left-behind families, largest footprint first (equal footprints in
    // snapshot order).
    std::vector<AgentLeftover> leftovers() const;

    static const std::unordered_set<std::string_view>& browserExecutables();
    static bool isAutomationBrowser(std::string_view path, const std::vector<std::string>& arguments);
    // The owner pid carried in the name of Claude Code's messaging socket.
    static std::optional<std::int32_t> claudeOwnerPID(const std::map<std::string, std::string>& environment);
    // The arguments after the first, absolute paths shortened to their last
    // component, joined by spaces and cut to `limit` characters with "…".
    static std::string summary(const std::vector<std::string>& arguments, std::size_t limit = summaryLimit);

    // Seconds since the process started; absent without a start date.
    static std::optional<double> age(const RunningProcess& process, Date now);

private:
    struct Verdict {
        bool isBrowser = false;
        std::optional<CodingAgent> agent;
        AgentLeftover::Reason reason = AgentLeftover::Reason::clientGone;
    };
    enum class Answer { yes, no, undecided };
    using ByPID = std::unordered_map<std::int32_t, const RunningProcess*>;

    std::optional<Verdict> verdict(const RunningProcess& process, const ProcessLaunch& launch,
                                   const ByPID& byPID) const;
    std::optional<Verdict> verdict(const RunningProcess& process, const DetachedTool& tool,
                                   const std::optional<CodingAgent>& attributed) const;
    Answer ownerIsRunning(const CodingAgent& agent, const ProcessLaunch& launch, const RunningProcess& child,
                          const ByPID& byPID) const;
    bool isOldEnough(const RunningProcess& process, double threshold) const;
    // The process's footprint, read when the snapshot left it to be read.
    std::int64_t footprint(const RunningProcess& process) const;

    std::vector<RunningProcess> processes_;
    LaunchReader readLaunch_;
    PortReader listeningPorts_;
    Date now_;
    std::int32_t ownPID_;
    AdoptionTest adopted_;
    OwnershipTest isOwn_;
    ProcessList::PrivateMemoryReader privateMemory_;
};

} // namespace duruzivoza
