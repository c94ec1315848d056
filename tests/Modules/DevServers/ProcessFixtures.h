#pragma once

#include "Model/RunningProcess.h"
#include "Services/Processes/ProcessLaunch.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace duruzivoza::test {

using Date = std::chrono::system_clock::time_point;

// Ages are given in seconds; the scanning process's own number.
inline constexpr double minutes = 60;
inline constexpr double hours = 3600;
inline constexpr std::int32_t ownPID = 4242;

inline Date scanMoment() { return Date(std::chrono::seconds(1'800'000'000)); }

// A process of this user started `ageSeconds` before the scan moment, adopted
// by pid 1, without a terminal. The start time in ticks grows with the start.
inline RunningProcess process(std::int32_t pid, std::string path, double ageSeconds,
                              std::optional<std::int64_t> footprint = 1000) {
    RunningProcess p;
    p.pid = pid;
    p.path = path;
    auto slash = path.rfind('/');
    p.name = slash == std::string::npos ? path : path.substr(slash + 1);
    p.footprintBytes = footprint;
    p.startDate = scanMoment() - std::chrono::duration_cast<Date::duration>(std::chrono::duration<double>(ageSeconds));
    p.startTime = static_cast<std::uint64_t>(1'000'000 - ageSeconds);
    p.canSignal = true;
    p.parentPID = 1;
    p.responsiblePID = pid;
    return p;
}

inline RunningProcess childOf(RunningProcess p, std::int32_t parent) {
    p.parentPID = parent;
    return p;
}

inline RunningProcess withTerminal(RunningProcess p) {
    p.hasTerminal = true;
    return p;
}

// Launches by pid; unknown pids read as empty.
struct Launches {
    std::map<std::int32_t, ProcessLaunch> byPID;

    ProcessLaunch operator()(std::int32_t pid) const {
        auto found = byPID.find(pid);
        return found == byPID.end() ? ProcessLaunch{} : found->second;
    }
};

} // namespace duruzivoza::test
