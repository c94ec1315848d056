#include "Services/Commands/CommandRunner.h"

#include "Services/Commands/CommandError.h"
#include "Support/Localization.h"
#include "Support/ValidUtf8.h"

#include <system_error>

namespace duruzivoza {

CommandRunner::CommandRunner(std::shared_ptr<const ProcessSpawning> spawner) : spawner_(std::move(spawner)) {}

CommandOutput CommandRunner::run(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
                                 std::stop_token stop) const {
    if (!executable.is_absolute()) {
        throw CommandError::launchFailed(executable.native(), L("error.command.not_absolute"));
    }
    SpawnOutcome outcome = spawner_->run(executable, arguments, stop);
    switch (outcome.kind) {
    case SpawnOutcome::Kind::notStarted:
        throw CommandError::launchFailed(executable.native(),
                                         validUtf8(std::generic_category().message(outcome.errorNumber)));
    case SpawnOutcome::Kind::killed:
        // Stopped on request (or lost while waiting): whatever it printed is not a result.
        throw CommandError::failed(executable.native(), outcome.exitStatus, validUtf8(outcome.standardError));
    case SpawnOutcome::Kind::finished:
        break;
    }
    CommandOutput output;
    output.standardOutput = std::move(outcome.standardOutput);
    output.standardError = validUtf8(outcome.standardError);
    output.exitCode = outcome.exitStatus;
    output.terminationSignal = outcome.terminatingSignal;
    return output;
}

std::shared_ptr<const CommandRunning> CommandRunner::live() {
    static const auto instance = std::make_shared<const CommandRunner>(std::make_shared<const LiveProcessSpawner>());
    return instance;
}

} // namespace duruzivoza
