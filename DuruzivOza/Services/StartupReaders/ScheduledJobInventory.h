#pragma once

#include "Services/Commands/CommandRunning.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace duruzivoza {

// One cron or at job, or an enabled systemd timer, as found. Shown as read;
// never changed.
struct ScheduledJob {
    enum class Source { userCrontab, systemCrontab, atQueue, userTimer, systemTimer };

    Source source = Source::userCrontab;
    // A kept crontab line, trimmed; for the at queue, the job file's name.
    std::string line{};
    // "crontab -l" for the user's crontab, else the file's full path.
    std::string origin{};
    std::optional<std::chrono::system_clock::time_point> firstSeen{};
    // A timer's trigger ("OnCalendar=daily") and the unit it starts; empty
    // for cron jobs, whose line says both. An at job's command is the script
    // it runs, its lines joined with "; ".
    std::string trigger{};
    std::string command{};
    // An at job's owner (the user it mails, else "uid N") and the time it is
    // due, from its file name; empty for the other sources.
    std::string owner{};
    std::optional<std::chrono::system_clock::time_point> runsAt{};

    friend bool operator==(const ScheduledJob&, const ScheduledJob&) = default;
};

// "userCrontab", "systemCrontab", "atQueue", "userTimer", "systemTimer".
std::string_view rawValue(ScheduledJob::Source source);

// The user's crontab (through the crontab program), the system crontabs and
// the at queue under the system root.
class ScheduledJobInventory {
public:
    struct Failure {
        ScheduledJob::Source source = ScheduledJob::Source::userCrontab;
        // The localized description of what went wrong.
        std::string detail{};
        friend bool operator==(const Failure&, const Failure&) = default;
    };
    struct Result {
        std::vector<ScheduledJob> jobs;
        std::vector<Failure> failures;
        // The crontab program is not installed: the user has no crontab to
        // read, which is no failure.
        bool crontabAbsent = false;
        // The at queue exists but only the administrator may list it (Debian's
        // spool is the daemon's and root's): no failure, a note.
        bool atQueueDenied = false;
    };

    // What an at job file says: Debian's at writes a shell script ("#!/bin/sh",
    // "# atrun uid=N gid=M", "# mail USER N", the environment, "cd DIR || {"
    // … "}", then the command, in older versions as a here-document).
    struct AtJobFile {
        std::optional<std::uint32_t> uid{};
        std::string mailUser{};
        // The command's lines; empty when the file holds none we can tell.
        std::vector<std::string> command{};
        friend bool operator==(const AtJobFile&, const AtJobFile&) = default;
    };

    static inline const std::filesystem::path crontabExecutable{"/usr/bin/crontab"};
    // Where Debian's at keeps its queue, below the system root.
    static inline const std::filesystem::path atSpool{"var/spool/cron/atjobs"};

    // More scheduled jobs read elsewhere (the enabled systemd timers).
    using JobSource = std::function<std::vector<ScheduledJob>()>;
    // Whether the crontab program is installed; asked before it is run.
    using ProgramCheck = std::function<bool()>;

    // Without `crontabInstalled` the program is taken to be there and run.
    // `atFolder` is the at queue's folder; empty: `atSpool` below the system
    // root.
    ScheduledJobInventory(std::shared_ptr<const CommandRunning> runner, std::filesystem::path systemRoot,
                          std::vector<JobSource> moreJobs = {}, ProgramCheck crontabInstalled = {},
                          std::filesystem::path atFolder = {});

    // The check of a system where crontab may be missing: an executable file
    // at usr/bin/crontab below `systemRoot`.
    static ProgramCheck crontabBelow(const std::filesystem::path& systemRoot);

    // User crontab, then etc/crontab and etc/cron.d in name order, then the
    // at queue, then the jobs of each further source. Only the user crontab
    // and the at queue report failures.
    // `stop` reaches the crontab program. A crontab program that is not
    // installed is not run (`crontabAbsent`). Never throws.
    Result scan(std::stop_token stop = {}) const;

    // The job lines of a crontab text: trimmed, without blank lines, comments
    // and environment assignments.
    static std::vector<std::string> jobLines(std::string_view text);

    // The owner and command of an at job file's text. Never throws.
    static AtJobFile parseAtJob(std::string_view text);
    // The time an at job is due, from its file name: the queue letter (or "="
    // while it runs), five hex digits of job number, eight of minutes since
    // the epoch ("a0000101c923e0"). Absent for any other name.
    static std::optional<std::chrono::system_clock::time_point> atJobTime(std::string_view fileName);

    const std::filesystem::path& systemRoot() const { return systemRoot_; }
    const std::filesystem::path& atFolder() const { return atFolder_; }

private:
    std::shared_ptr<const CommandRunning> runner_;
    std::filesystem::path systemRoot_;
    std::vector<JobSource> moreJobs_;
    ProgramCheck crontabInstalled_;
    std::filesystem::path atFolder_;
};

} // namespace duruzivoza
