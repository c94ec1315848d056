#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace duruzivoza {

// Host-wide processor ticks since boot, summed over all processors.
struct ProcessorTicks {
    std::uint64_t busy = 0;
    std::uint64_t idle = 0;

    // The busy share since the previous ticks: nothing when either counter
    // went down or no tick elapsed.
    std::optional<double> busyFraction(const ProcessorTicks& previous) const;

    // The first ("cpu ") line of a /proc/stat text: busy = user + nice +
    // system + irq + softirq + steal (guest time is already inside user and
    // nice), idle = idle + iowait. Nothing when the line is missing or short.
    static std::optional<ProcessorTicks> parse(std::string_view procStat);

    // A fresh reading of `procRoot`/stat. Throws ProcessorTicksError.
    static ProcessorTicks current(const std::filesystem::path& procRoot = "/proc");

    friend bool operator==(const ProcessorTicks&, const ProcessorTicks&) = default;
};

} // namespace duruzivoza
