#include "Modules/Security/ClamAV.h"

#include "Services/Commands/CommandError.h"
#include "Support/TextTrimming.h"
#include "Support/ValidUtf8.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>

namespace duruzivoza {

std::string_view rawValue(ClamAVOutcome outcome) {
    switch (outcome) {
    case ClamAVOutcome::noSignaturesMatched:
        return "noSignaturesMatched";
    case ClamAVOutcome::signaturesMatched:
        return "signaturesMatched";
    case ClamAVOutcome::failed:
        return "failed";
    }
    return "failed";
}

std::optional<ClamAVOutcome> clamAVOutcome(std::string_view text) {
    for (auto outcome : {ClamAVOutcome::noSignaturesMatched, ClamAVOutcome::signaturesMatched, ClamAVOutcome::failed}) {
        if (rawValue(outcome) == text) {
            return outcome;
        }
    }
    return std::nullopt;
}

ClamAVReport::ClamAVReport(std::string commandText, std::string outputText, std::int32_t status)
    : command(std::move(commandText)), output(std::move(outputText)), exitCode(status),
      outcome(status == 0   ? ClamAVOutcome::noSignaturesMatched
              : status == 1 ? ClamAVOutcome::signaturesMatched
                            : ClamAVOutcome::failed) {}

ClamAVReport ClamAVReport::failedRun(std::string commandText, std::string outputText, std::int32_t status) {
    ClamAVReport report(std::move(commandText), std::move(outputText), status);
    report.outcome = ClamAVOutcome::failed;
    return report;
}

namespace ClamAV {

const std::vector<std::string>& executableCandidates() {
    static const std::vector<std::string> candidates{"/usr/local/bin/clamscan", "/usr/bin/clamscan"};
    return candidates;
}

std::vector<std::string> candidates(const std::vector<std::filesystem::path>& pathFolders,
                                    const std::filesystem::path& systemRoot) {
    std::vector<std::string> found;
    auto add = [&found](const std::filesystem::path& path) {
        auto text = path.lexically_normal().native();
        if (std::find(found.begin(), found.end(), text) == found.end()) {
            found.push_back(std::move(text));
        }
    };
    for (const auto& folder : pathFolders) {
        add(folder / "clamscan");
    }
    for (const auto& usual : executableCandidates()) {
        add(systemRoot / std::filesystem::path(usual).relative_path());
    }
    return found;
}

std::optional<std::filesystem::path> locate(const std::vector<std::string>& candidates) {
    for (const auto& candidate : candidates) {
        struct stat facts {};
        if (::stat(candidate.c_str(), &facts) == 0 && S_ISREG(facts.st_mode) &&
            ::access(candidate.c_str(), X_OK) == 0) {
            return std::filesystem::path(candidate);
        }
    }
    return std::nullopt;
}

ClamAVAvailability availability(const CommandRunning& runner, const std::vector<std::string>& candidates,
                                std::stop_token stop) {
    auto executable = locate(candidates);
    if (!executable) {
        return ClamAVAvailability::absent();
    }
    CommandOutput output;
    try {
        output = runner.run(*executable, {"--version"}, stop);
    } catch (const std::exception&) {
        return ClamAVAvailability::absent();
    }
    std::string text = validUtf8(output.standardOutput);
    return ClamAVAvailability::installed(*executable, std::string(TextTrimming::trimmed(text)));
}

std::vector<std::string> arguments(const std::vector<std::filesystem::path>& directories) {
    std::vector<std::string> result{"--recursive", "--infected", "--stdout"};
    for (const auto& directory : directories) {
        result.push_back(directory.native());
    }
    return result;
}

std::string commandLine(const std::filesystem::path& executable,
                        const std::vector<std::filesystem::path>& directories) {
    std::string line = executable.native();
    for (const auto& argument : arguments(directories)) {
        line += ' ';
        line += argument;
    }
    return line;
}

} // namespace ClamAV

ClamAVScan::ClamAVScan(std::filesystem::path executable, std::vector<std::filesystem::path> directories,
                       std::shared_ptr<const ProcessSpawning> spawner)
    : command_(ClamAV::commandLine(executable, directories)), executable_(std::move(executable)),
      arguments_(ClamAV::arguments(directories)), spawner_(std::move(spawner)) {}

std::shared_ptr<const ProcessSpawning> ClamAVScan::mergingSpawner() {
    static const auto instance = std::make_shared<const LiveProcessSpawner>(true);
    return instance;
}

ClamAVReport ClamAVScan::run() {
    SpawnOutcome outcome = spawner_->run(executable_, arguments_, stopSource_.get_token());
    std::string output = validUtf8(outcome.standardOutput + outcome.standardError);
    switch (outcome.kind) {
    case SpawnOutcome::Kind::notStarted:
        return ClamAVReport(command_,
                            CommandError::launchFailed(executable_.native(),
                                                       validUtf8(std::generic_category().message(outcome.errorNumber)))
                                .description(),
                            -1);
    case SpawnOutcome::Kind::killed:
        return ClamAVReport::failedRun(command_, std::move(output), outcome.exitStatus);
    case SpawnOutcome::Kind::finished:
        break;
    }
    if (outcome.terminatingSignal || stopSource_.stop_requested()) {
        return ClamAVReport::failedRun(command_, std::move(output), outcome.exitStatus);
    }
    return ClamAVReport(command_, std::move(output), outcome.exitStatus);
}

void ClamAVScan::cancel() { stopSource_.request_stop(); }

} // namespace duruzivoza
