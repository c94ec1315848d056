#pragma once

#include "Services/Commands/CommandRunning.h"

#include <chrono>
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
    // for cron and at jobs, whose line says both.
    std::string trigger{};
    std::string command{};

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
    };

    static inline const std::filesystem::path crontabExecutable{"/usr/bin/crontab"};

    // More scheduled jobs read elsewhere (the enabled systemd timers).
    using JobSource = std::function<std::vector<ScheduledJob>()>;
    // Whether the crontab program is installed; asked before it is run.
    using ProgramCheck = std::function<bool()>;

    // Without `crontabInstalled` the program is taken to be there and run.
    ScheduledJobInventory(std::shared_ptr<const CommandRunning> runner, std::filesystem::path systemRoot,
                          std::vector<JobSource> moreJobs = {}, ProgramCheck crontabInstalled = {});

    // The check of a system where crontab may be missing: an executable file
    // at usr/bin/crontab below `systemRoot`.
    static ProgramCheck crontabBelow(const std::filesystem::path& systemRoot);

    // User crontab, then etc/crontab and etc/cron.d in name order, then
    // var/at/jobs, then the jobs of each further source. Only the user crontab and the at queue report failures.
    // `stop` reaches the crontab program. A crontab program that is not
    // installed is not run (`crontabAbsent`). Never throws.
    Result scan(std::stop_token stop = {}) const;

    // The job lines of a crontab text: trimmed, without blank lines, comments
    // and environment assignments.
    static std::vector<std::string> jobLines(std::string_view text);

    const std::filesystem::path& systemRoot() const { return systemRoot_; }

private:
    std::shared_ptr<const CommandRunning> runner_;
    std::filesystem::path systemRoot_;
    std::vector<JobSource> moreJobs_;
    ProgramCheck crontabInstalled_;
};

} // namespace duruzivoza
