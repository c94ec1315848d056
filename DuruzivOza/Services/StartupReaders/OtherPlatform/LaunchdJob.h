#pragma once

#include "Model/LaunchdDomain.h"
#include "Support/PropertyList.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace duruzivoza {

// What starts a launchd job. Only `interval` carries a value (its seconds,
// zero and negative values kept as written).
class LaunchdTrigger {
public:
    enum class Kind { interval, atLoad, keptAlive, calendar, watchedPaths, socketsOrMachServices, onDemand };

    static LaunchdTrigger interval(std::int64_t seconds) { return {Kind::interval, seconds}; }
    static LaunchdTrigger atLoad() { return {Kind::atLoad, 0}; }
    static LaunchdTrigger keptAlive() { return {Kind::keptAlive, 0}; }
    static LaunchdTrigger calendar() { return {Kind::calendar, 0}; }
    static LaunchdTrigger watchedPaths() { return {Kind::watchedPaths, 0}; }
    static LaunchdTrigger socketsOrMachServices() { return {Kind::socketsOrMachServices, 0}; }
    static LaunchdTrigger onDemand() { return {Kind::onDemand, 0}; }

    Kind kind() const { return kind_; }
    // The seconds of `interval`; 0 for the other cases.
    std::int64_t seconds() const { return seconds_; }

    // The localized text; an interval names its duration in one unit
    // ("every 1 hour").
    std::string label() const;

    friend bool operator==(const LaunchdTrigger&, const LaunchdTrigger&) = default;

private:
    LaunchdTrigger(Kind kind, std::int64_t seconds) : kind_(kind), seconds_(seconds) {}

    Kind kind_;
    std::int64_t seconds_;
};

// One launchd job definition as its property-list file states it. A pure
// reading: launchd is never asked.
struct LaunchdJob {
    // Why a job file gave no job.
    struct ParseFailure {
        enum class Kind {
            // The bytes could not be read; `errnoValue` is the error number
            // behind it (posixCode), absent when there is none.
            unreadable,
            // Not a property list, or its top level is not a dictionary.
            notAPropertyList,
        };
        Kind kind = Kind::notAPropertyList;
        std::optional<std::int32_t> errnoValue{};

        static ParseFailure unreadable(std::optional<std::int32_t> errnoValue) {
            return {Kind::unreadable, errnoValue};
        }
        static ParseFailure notAPropertyList() { return {Kind::notAPropertyList, std::nullopt}; }

        friend bool operator==(const ParseFailure&, const ParseFailure&) = default;
    };

    std::filesystem::path url{};
    LaunchdDomain domain = LaunchdDomain::gui;
    // The non-empty text of "Label".
    std::optional<std::string> label{};
    // The program and its arguments; may be empty.
    std::vector<std::string> command{};
    // Never empty for a job that was read.
    std::vector<LaunchdTrigger> triggers{};
    // "Disabled" when it is a Boolean; false otherwise.
    bool isDisabledInPlist = false;
    // The creation date of the file.
    std::optional<std::chrono::system_clock::time_point> firstSeen{};

    // No label, or nothing to run.
    bool declaresNothing() const { return !label || command.empty(); }

    // Reads one job file; the result carries the caller's domain. Never throws.
    static std::variant<LaunchdJob, ParseFailure> read(const std::filesystem::path& url, LaunchdDomain domain);

    // The two rules applied to a parsed top-level dictionary.
    static std::vector<std::string> commandFrom(const PropertyListValue& plist);
    static std::vector<LaunchdTrigger> triggersFrom(const PropertyListValue& plist);

    friend bool operator==(const LaunchdJob&, const LaunchdJob&) = default;
};

} // namespace duruzivoza
