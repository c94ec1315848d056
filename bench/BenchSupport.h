// Small helpers the benchmark programs share: peak memory, processor time and
// timed runs of outside tools through the engine's command runner.
#pragma once

#include "BenchPaths.h"
#include "Services/Commands/CommandError.h"
#include "Services/Commands/CommandRunner.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

// Peak resident memory of this process so far, in bytes.
inline long long peakResidentBytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::atoll(line.c_str() + 6) * 1024;
        }
    }
    return -1;
}

// The machine's load average over the last minute, -1 when unknown: printed
// beside the figures, since ratios measured on a busy machine differ.
inline double loadAverage() {
    std::ifstream loadavg("/proc/loadavg");
    double load = -1;
    loadavg >> load;
    return loadavg ? load : -1;
}

inline double cpuSeconds(const timeval& value) {
    return static_cast<double>(value.tv_sec) + static_cast<double>(value.tv_usec) / 1e6;
}

struct CommandRun {
    int exitStatus = -1;
    std::string output;
    double seconds = 0;
    double userSeconds = 0;
    double systemSeconds = 0;
};

// Runs an absolute executable (no shell, standard input from /dev/null) and
// times it; the child's processor time is what RUSAGE_CHILDREN grew by once
// the runner has reaped it. Absent when the program cannot be started.
inline std::optional<CommandRun> run(const std::string& executable, const std::vector<std::string>& arguments) {
    rusage before{};
    ::getrusage(RUSAGE_CHILDREN, &before);
    auto start = Clock::now();
    CommandRun result;
    try {
        auto output = duruzivoza::CommandRunner::live()->run(executable, arguments);
        result.exitStatus = output.exitCode;
        result.output = std::move(output.standardOutput);
    } catch (const duruzivoza::CommandError&) {
        return std::nullopt;
    }
    result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    rusage after{};
    ::getrusage(RUSAGE_CHILDREN, &after);
    result.userSeconds = cpuSeconds(after.ru_utime) - cpuSeconds(before.ru_utime);
    result.systemSeconds = cpuSeconds(after.ru_stime) - cpuSeconds(before.ru_stime);
    return result;
}

// The first of the paths that exists as an executable, or an empty text.
inline std::string installed(const std::vector<std::string>& candidates) {
    for (const auto& candidate : candidates) {
        std::error_code error;
        if (std::filesystem::is_regular_file(candidate, error)) {
            return candidate;
        }
    }
    return {};
}

// Builds the home-like benchmark tree with bench/make-tree when `folder` does
// not exist yet. False when the tree could not be built.
// With `copies`, the home where most files are copies (make-tree --copies).
inline bool ensureHomeTree(const std::filesystem::path& folder, double scale, bool copies = false) {
    std::error_code error;
    if (std::filesystem::exists(folder, error)) {
        return true;
    }
    std::vector<std::string> arguments{DERUZEV_MAKE_TREE, folder.string(), "--home", "--scale", std::to_string(scale)};
    if (copies) {
        arguments.emplace_back("--copies");
    }
    auto made = run("/usr/bin/python3", arguments);
    return made && made->exitStatus == 0;
}

} // namespace bench
