#pragma once

#include "Model/StartupScope.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace duruzivoza {

// What starts a startup job. Only `interval` carries a value (its seconds,
// zero and negative values kept as written).
class StartupTrigger {
public:
    // `atLogin` and `atStartup` are this system's: an autostart entry or a
    // user unit starts with the user's session, a system service with the
    // machine.
    enum class Kind {
        interval,
        atLoad,
        keptAlive,
        calendar,
        watchedPaths,
        socketsOrMachServices,
        onDemand,
        atLogin,
        atStartup
    };

    static StartupTrigger interval(std::int64_t seconds) { return {Kind::interval, seconds}; }
    static StartupTrigger atLoad() { return {Kind::atLoad, 0}; }
    static StartupTrigger keptAlive() { return {Kind::keptAlive, 0}; }
    static StartupTrigger calendar() { return {Kind::calendar, 0}; }
    static StartupTrigger watchedPaths() { return {Kind::watchedPaths, 0}; }
    static StartupTrigger socketsOrMachServices() { return {Kind::socketsOrMachServices, 0}; }
    static StartupTrigger onDemand() { return {Kind::onDemand, 0}; }
    static StartupTrigger atLogin() { return {Kind::atLogin, 0}; }
    static StartupTrigger atStartup() { return {Kind::atStartup, 0}; }

    Kind kind() const { return kind_; }
    // The seconds of `interval`; 0 for the other cases.
    std::int64_t seconds() const { return seconds_; }

    // The localized text; an interval names its duration in one unit
    // ("every 1 hour").
    std::string label() const;

    friend bool operator==(const StartupTrigger&, const StartupTrigger&) = default;

private:
    StartupTrigger(Kind kind, std::int64_t seconds) : kind_(kind), seconds_(seconds) {}

    Kind kind_;
    std::int64_t seconds_;
};

// One startup job as its definition file states it (an autostart entry, a
// unit file, or another system's job file). A pure reading: the service
// manager is never asked.
struct StartupJob {
    // Why a job file gave no job.
    struct ParseFailure {
        enum class Kind {
            // The bytes could not be read; `errnoValue` is the error number
            // behind it (posixCode), absent when there is none.
            unreadable,
            // Read, but not a definition of the expected form.
            malformed,
        };
        Kind kind = Kind::malformed;
        std::optional<std::int32_t> errnoValue{};

        static ParseFailure unreadable(std::optional<std::int32_t> errnoValue) {
            return {Kind::unreadable, errnoValue};
        }
        static ParseFailure malformed() { return {Kind::malformed, std::nullopt}; }

        friend bool operator==(const ParseFailure&, const ParseFailure&) = default;
    };

    std::filesystem::path url{};
    StartupScope domain = StartupScope::user;
    // The non-empty text of "Label".
    std::optional<std::string> label{};
    // The program and its arguments; may be empty.
    std::vector<std::string> command{};
    // Never empty for a job that was read.
    std::vector<StartupTrigger> triggers{};
    // "Disabled" when it is a Boolean; false otherwise.
    bool isDisabledInPlist = false;
    // The creation date of the file.
    std::optional<std::chrono::system_clock::time_point> firstSeen{};

    // No label, or nothing to run.
    bool declaresNothing() const { return !label || command.empty(); }

    friend bool operator==(const StartupJob&, const StartupJob&) = default;
};

} // namespace duruzivoza
