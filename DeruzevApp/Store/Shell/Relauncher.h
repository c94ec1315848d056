#pragma once

#include "Services/Processes/ProcessList.h"

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace deruzev {

// The process a relaunched instance waits for: its id and its start time (in
// clock ticks since boot), so a reused id is told apart.
struct RelaunchMarker {
    pid_t pid = 0;
    unsigned long long startTime = 0;

    bool operator==(const RelaunchMarker&) const = default;

    // The marker naming this process, read in `processes`.
    static std::optional<RelaunchMarker> current(const duruzivoza::ProcessList& processes);
    // The start time of a process, from its entry in `processes`.
    static std::optional<unsigned long long> startTimeOf(pid_t pid, const duruzivoza::ProcessList& processes);

    // "--relaunched-from=<pid>:<start time>".
    std::string argument() const;
    static std::optional<RelaunchMarker> parse(const std::string& argument);
    // The last marker among the arguments, if any.
    static std::optional<RelaunchMarker> find(const std::vector<std::string>& arguments);

    // Whether the named process still runs in `processes` (same id, same
    // start time).
    bool isAlive(const duruzivoza::ProcessList& processes) const;
    // Waits until the named process has ended, at most `limit`; answers
    // whether it has.
    bool waitForEnd(std::chrono::milliseconds limit, const duruzivoza::ProcessList& processes) const;
};

// Starts this program anew (the language settings' relaunch): the settings
// are synced, the same program is started with its original arguments and a
// marker naming this process, detached and without a shell, and then this
// process quits the normal way. The new instance waits for this one to end
// before it takes the instance lock.
class AppRelauncher {
public:
    static constexpr const char* markerPrefix = "--relaunched-from=";

    // Starts a program detached; answers the error's description on failure.
    using Start =
        std::function<std::optional<std::string>(const std::filesystem::path&, const std::vector<std::string>&)>;

    struct Parts {
        std::function<void()> syncSettings;
        std::filesystem::path program;
        // The arguments this process was started with, the program excluded.
        std::vector<std::string> arguments;
        Start start;
        std::function<void()> quit;
        // The marker naming this process to its successor; without one (or
        // when it cannot be read) nothing is started.
        std::function<std::optional<RelaunchMarker>()> self;
    };

    // The running program and its arguments, started through QProcess, this
    // process named by its entry in `processes`.
    static Parts live(std::function<void()> syncSettings, std::function<void()> quit,
                      duruzivoza::ProcessList processes);
    static std::optional<std::string> startDetached(const std::filesystem::path& program,
                                                    const std::vector<std::string>& arguments);

    // The arguments of the new instance: the original ones without any
    // earlier marker and without the start in the background, then the
    // marker naming `self`.
    static std::vector<std::string> relaunchArguments(const std::vector<std::string>& original,
                                                      const RelaunchMarker& self);

    explicit AppRelauncher(Parts parts) : parts_(std::move(parts)) {}

    // Quits on success; on failure logs one line and calls `onFailure` with
    // the error's description (before returning) and keeps running.
    void relaunch(const std::function<void(const std::string&)>& onFailure);

private:
    Parts parts_;
};

} // namespace deruzev
