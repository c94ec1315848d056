#include "Modules/Memory/MemoryHolder.h"

#include <algorithm>
#include <filesystem>

namespace duruzivoza {

std::int64_t MemoryHolder::footprintBytes() const {
    std::int64_t total = 0;
    for (const auto& process : processes) {
        total += process.footprintBytes.value_or(0);
    }
    return total;
}

bool MemoryHolder::canEnd() const {
    return std::all_of(processes.begin(), processes.end(),
                       [](const RunningProcess& process) { return process.canSignal; });
}

std::optional<std::chrono::system_clock::time_point> MemoryHolder::openedAt() const {
    if (processes.empty()) {
        return std::nullopt;
    }
    auto first =
        std::min_element(processes.begin(), processes.end(),
                         [](const RunningProcess& a, const RunningProcess& b) { return a.startTime < b.startTime; });
    return first->startDate;
}

bool MemoryHolder::isDocker() const { return runsContainerEngine; }

bool operator==(const MemoryHolder& a, const MemoryHolder& b) {
    return a.id == b.id && std::equal(a.processes.begin(), a.processes.end(), b.processes.begin(), b.processes.end(),
                                      [](const RunningProcess& x, const RunningProcess& y) { return x.pid == y.pid; });
}

} // namespace duruzivoza
