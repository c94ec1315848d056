#include "ProblemReport/ProblemReport.h"

#include "ProblemReport/CrashReports.h"
#include "Support/CleanerLog.h"
#include "Support/EngineError.h"

namespace duruzivoza::ProblemReport {

std::string factLines(const Facts& facts) {
    std::string text;
    for (auto& [label, value] : facts) {
        if (!text.empty()) {
            text += '\n';
        }
        text += label + ": " + value;
    }
    return text;
}

std::string notRead(const std::exception_ptr& error) { return "(not read: " + describe(error) + ")"; }

std::string compose(const Facts& facts, const LogPart& logs, const CrashPart& crashes) {
    std::vector<std::string> parts;
    parts.push_back(factLines(facts));

    std::string log = "--- Log, last " + std::to_string(DeruzevLogs::hours) + " hours ---\n";
    if (auto* text = std::get_if<std::string>(&logs)) {
        log += text->empty() ? "(empty)" : *text;
    } else {
        log += notRead(std::get<std::exception_ptr>(logs));
    }
    parts.push_back(log);

    std::string crashHead = "--- Crash reports, last " + std::to_string(CrashReports::days) + " days ---\n";
    if (auto* reports = std::get_if<std::vector<std::string>>(&crashes)) {
        if (reports->empty()) {
            parts.push_back(crashHead + "(none)");
        }
        for (std::size_t i = 0; i < reports->size(); ++i) {
            parts.push_back("--- Crash report " + std::to_string(i + 1) + " of " + std::to_string(reports->size()) +
                            " ---\n" + (*reports)[i]);
        }
    } else {
        parts.push_back(crashHead + notRead(std::get<std::exception_ptr>(crashes)));
    }

    std::string report;
    for (auto& part : parts) {
        if (!report.empty() || &part != &parts.front()) {
            report += "\n\n";
        }
        report += part;
    }
    return report;
}

std::string collect(const Facts& facts, const CommandRunning& runner, const Sources& sources,
                    std::chrono::system_clock::time_point now, const ReportRedaction& redaction) {
    LogPart logs;
    try {
        logs = DeruzevLogs::recent(runner, sources.logs, now);
    } catch (...) {
        logs = std::current_exception();
        CleanerLog::app().error("problem report part not read: %{public}s",
                                {redaction.apply(describe(std::current_exception()))});
    }
    CrashPart crashes;
    try {
        crashes = CrashReports::recent(sources.crashReports, 3, now, sources.logs.owner);
    } catch (...) {
        crashes = std::current_exception();
        CleanerLog::app().error("problem report part not read: %{public}s",
                                {redaction.apply(describe(std::current_exception()))});
    }
    return redaction.apply(compose(facts, logs, crashes));
}

} // namespace duruzivoza::ProblemReport
