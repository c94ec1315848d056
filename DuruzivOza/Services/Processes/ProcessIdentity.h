#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace duruzivoza {

// The cheap form of a process-table entry: enough for the tree and for telling
// a process apart from a later one that reuses its pid.
struct ProcessIdentity {
    std::int32_t pid = 0;
    std::int32_t parentPID = 0;
    // Clock ticks since boot, as RunningProcess::startTime.
    std::uint64_t startTime = 0;

    friend bool operator==(const ProcessIdentity&, const ProcessIdentity&) = default;
};

} // namespace duruzivoza

template <>
struct std::hash<duruzivoza::ProcessIdentity> {
    std::size_t operator()(const duruzivoza::ProcessIdentity& identity) const noexcept {
        std::size_t seed = std::hash<std::int32_t>{}(identity.pid);
        auto mix = [&seed](std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); };
        mix(std::hash<std::int32_t>{}(identity.parentPID));
        mix(std::hash<std::uint64_t>{}(identity.startTime));
        return seed;
    }
};
