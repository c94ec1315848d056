#pragma once

#include "Support/EngineError.h"

#include <cstdint>
#include <string>

namespace duruzivoza {

// Why an external program gave no usable result.
class CommandError : public EngineError {
public:
    enum class Kind {
        // The program could not be started; nothing ran.
        launchFailed,
        // The program ran but did not succeed (raised by callers that need
        // success, and by the runner for a program it killed on request).
        failed,
    };

    static CommandError launchFailed(std::string executable, std::string underlying) {
        CommandError error(Kind::launchFailed, std::move(executable));
        error.underlying_ = std::move(underlying);
        return error;
    }
    static CommandError failed(std::string executable, std::int32_t exitCode, std::string standardError) {
        CommandError error(Kind::failed, std::move(executable));
        error.exitCode_ = exitCode;
        error.standardError_ = std::move(standardError);
        return error;
    }

    Kind kind() const { return kind_; }
    bool isLaunchFailure() const { return kind_ == Kind::launchFailed; }
    const std::string& executable() const { return executable_; }
    // launchFailed: why the program could not be started.
    const std::string& underlying() const { return underlying_; }
    // failed: the exit code (128 + the signal for a program ended by one)
    // and what it wrote to standard error.
    std::int32_t exitCode() const { return exitCode_; }
    const std::string& standardError() const { return standardError_; }

    // "error.command.launch_failed" (executable, underlying); for `failed`
    // "error.command.failed" (executable, exit code) when standard error is
    // only white space, else "error.command.failed_detail" (executable, exit
    // code, standard error trimmed).
    std::string description() const override;
    const char* what() const noexcept override;

    friend bool operator==(const CommandError& a, const CommandError& b) {
        return a.kind_ == b.kind_ && a.executable_ == b.executable_ && a.underlying_ == b.underlying_ &&
               a.exitCode_ == b.exitCode_ && a.standardError_ == b.standardError_;
    }

private:
    CommandError(Kind kind, std::string executable) : kind_(kind), executable_(std::move(executable)) {}

    Kind kind_;
    std::string executable_;
    std::string underlying_;
    std::int32_t exitCode_ = 0;
    std::string standardError_;
};

} // namespace duruzivoza
