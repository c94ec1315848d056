#pragma once

#include "Services/Commands/CommandOutput.h"

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <vector>

namespace duruzivoza {

// Running an external program. Everything in the engine that starts a program
// receives one of these when it is built, so that tests can answer instead.
class CommandRunning {
public:
    virtual ~CommandRunning() = default;

    // Runs `executable` (an absolute path; no shell, no search, the arguments
    // passed as they are) and blocks until it has ended. A non-zero exit is a
    // result, not an error. Throws CommandError::launchFailed when the program
    // cannot be started, and CommandError::failed when `stop` fired while it
    // ran (the program has then been killed and reaped).
    virtual CommandOutput run(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
                              std::stop_token stop = {}) const = 0;
};

// `runner` itself; std::invalid_argument naming `user` when there is none.
// A runner is always given by the caller, never chosen where it is used.
inline std::shared_ptr<const CommandRunning> givenRunner(std::shared_ptr<const CommandRunning> runner,
                                                         const char* user) {
    if (!runner) {
        throw std::invalid_argument(std::string(user) + " needs its command runner");
    }
    return runner;
}

} // namespace duruzivoza
