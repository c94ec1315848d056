#pragma once

#include "ProblemReport/DeruzevLogs.h"
#include "ProblemReport/ReportRedaction.h"
#include "Services/Commands/CommandRunning.h"

#include <chrono>
#include <exception>
#include <filesystem>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace duruzivoza {

// Gathers the machine facts, the last day of the application's log and the
// newest crash reports into one plain-text report, with personal details and
// secrets removed. Holds no state; safe from any thread; blocks while the
// journal tool runs.
namespace ProblemReport {

using Fact = std::pair<std::string, std::string>;
using Facts = std::vector<Fact>;

struct Sources {
    DeruzevLogs::Sources logs;
    std::filesystem::path crashReports;
};

// Never fails: a part that cannot be read says so in the report.
std::string collect(const Facts& facts, const CommandRunning& runner, const Sources& sources,
                    std::chrono::system_clock::time_point now, const ReportRedaction& redaction);

// "label: value" lines joined by line feeds, none at the end.
std::string factLines(const Facts& facts);

// The report's text from its parts, before redaction; an exception pointer
// stands for a part that could not be read.
using LogPart = std::variant<std::string, std::exception_ptr>;
using CrashPart = std::variant<std::vector<std::string>, std::exception_ptr>;
std::string compose(const Facts& facts, const LogPart& logs, const CrashPart& crashes);

// "(not read: <description>)".
std::string notRead(const std::exception_ptr& error);

} // namespace ProblemReport
} // namespace duruzivoza
