#pragma once

#include "Platform/ProcessSignals.h"
#include "Services/Processes/ProcessIdentity.h"
#include "Services/Processes/ProcessList.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace duruzivoza {

// Ends processes the user was shown, and only those. A process is named by
// its pid together with its start time; before anything is sent, a handle is
// opened on the pid and the pid's entry is read again, so a pid that now
// belongs to another process is never signalled (processReplaced). The
// terminator never signals pid 1, its own process or a process whose real
// user differs from its own: it answers signalFailed(pid, EPERM) and sends
// nothing (this matters when the application runs as root).
//
// Every failure is a MemoryCleanerError, except that a failed read of the
// whole process table passes through unchanged.
class ProcessTerminator {
public:
    // What a fresh read of one pid's entry says.
    struct Facts {
        std::uint64_t startTime = 0;
        std::uint32_t realUserID = 0;
    };

    // The signals must be given, and the table's readings either one by one
    // or as the process table they are read from. Left empty, the pid and
    // real user id are this process's, and the sleep counts while the
    // machine is suspended.
    struct Seams {
        std::shared_ptr<const ProcessSignals> processSignals;
        // Where `readIdentities` and `readFacts` read when they are not given.
        std::optional<ProcessList> processes;
        std::function<std::vector<ProcessIdentity>()> readIdentities;
        std::function<std::optional<Facts>(std::int32_t)> readFacts;
        std::optional<std::int32_t> ownPID;
        std::optional<std::uint32_t> ownUserID;
        std::function<void(std::chrono::nanoseconds)> sleep;
        // Called when the forcing after a tree's grace has ended (or stopped);
        // lets a caller wait for it.
        std::function<void()> forcingEnded;
    };

    // Throws std::invalid_argument when the signals, or a reading and the
    // table to take it from, are missing.
    explicit ProcessTerminator(Seams seams);

    // SIGTERM to the process if it is still the one that started at
    // `startTime`.
    void terminate(std::int32_t pid, std::uint64_t startTime) const;
    // The same with SIGKILL.
    void forceTerminate(std::int32_t pid, std::uint64_t startTime) const;
    // SIGTERM to the process and to each of its descendants now, each checked
    // against its start time from one read of the table (a changed or vanished
    // descendant is skipped); after `grace`, on a thread of its own, SIGKILL
    // to each member of the tree that still runs with the same start time.
    // Returns once the first signals are sent. Failures at descendants are
    // only logged.
    void terminateTree(std::int32_t pid, std::uint64_t startTime, std::chrono::nanoseconds grace) const;

private:
    enum class Outcome { sent, replaced, failed };
    struct Attempt {
        Outcome outcome = Outcome::sent;
        int error = 0;
    };

    struct Resolved {
        std::shared_ptr<const ProcessSignals> processSignals;
        std::function<std::vector<ProcessIdentity>()> readIdentities;
        std::function<std::optional<Facts>(std::int32_t)> readFacts;
        std::int32_t ownPID = 0;
        std::uint32_t ownUserID = 0;
        std::function<void(std::chrono::nanoseconds)> sleep;
        std::function<void()> forcingEnded;
    };

    static Attempt send(const Resolved& seams, std::int32_t pid, std::uint64_t startTime, int signal);
    static void signalChecked(const Resolved& seams, std::int32_t pid, std::uint64_t startTime, int signal);
    static void force(const Resolved& seams, const std::vector<ProcessIdentity>& tree);

    std::shared_ptr<const Resolved> seams_;
};

} // namespace duruzivoza
