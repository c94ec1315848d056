#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace duruzivoza {

// One entry of the process table, as read by ProcessList::snapshot().
struct RunningProcess {
    std::int32_t pid = 0;
    // The last component of `path`; the kernel's short command name when the
    // executable path could not be read.
    std::string name;
    // The executable's path; empty when it could not be read (another user's
    // process, a kernel thread, a process that has exited).
    std::string path;
    // Private resident memory of the process; absent when it was not read or
    // could not be read (a snapshot reads it only when asked to).
    std::optional<std::int64_t> footprintBytes;
    // The most footprintBytes can be: everything the process has in memory,
    // shared pages included, by the kernel's running count, plus what that
    // count may not have caught up with yet. A process whose bound is below
    // what others are known to hold cannot be among the heaviest, so its
    // private memory need not be read. Absent when it was not read.
    std::optional<std::int64_t> footprintBoundBytes;
    // Clock ticks since boot at which the process started. Together with the
    // pid it tells a process apart from a later one that reuses the pid.
    std::uint64_t startTime = 0;
    // A null signal to the pid succeeded: this user may signal the process.
    bool canSignal = false;
    bool hasTerminal = false;
    std::int32_t parentPID = 0;
    // The process held responsible for this one; on Linux the process itself.
    std::int32_t responsiblePID = 0;
    // The executable link exists but this user may not read it (a process of
    // another user, or one that is not dumpable): `path` is empty, yet the
    // process may be running anything. A check that must not miss a running
    // program treats such an entry as "might be running".
    bool executableUnreadable = false;
    // The process's real user is readable and is not the user running this
    // program. Running checks pass such a process over: only the current
    // user's applications matter, and another user's executable is often
    // unreadable without that making the answer unknown.
    bool ownedByAnotherUser = false;
    // The start as a calendar date, for ages and display; absent when the boot
    // time could not be read. Identity comparisons use `startTime`.
    std::optional<std::chrono::system_clock::time_point> startDate;

    RunningProcess() = default;
    RunningProcess(std::int32_t pid_, std::string name_, std::string path_, std::optional<std::int64_t> footprintBytes_,
                   std::uint64_t startTime_, bool canSignal_, bool hasTerminal_, std::int32_t parentPID_,
                   std::optional<std::int32_t> responsiblePID_ = std::nullopt)
        : pid(pid_), name(std::move(name_)), path(std::move(path_)), footprintBytes(footprintBytes_),
          startTime(startTime_), canSignal(canSignal_), hasTerminal(hasTerminal_), parentPID(parentPID_),
          responsiblePID(responsiblePID_.value_or(pid_)) {}

    std::int32_t id() const { return pid; }

    friend bool operator==(const RunningProcess&, const RunningProcess&) = default;
};

} // namespace duruzivoza
