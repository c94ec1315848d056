#pragma once

#include "Support/EngineError.h"

#include <cstdint>
#include <string>
#include <variant>

namespace duruzivoza {

// Why an external program gave no usable result.
class CommandError : public EngineError {
public:
    // The program could not be started; nothing ran.
    struct LaunchFailed {
        std::string executable;
        std::string underlying;
        friend bool operator==(const LaunchFailed&, const LaunchFailed&) = default;
    };
    // The program ran but did not succeed (raised by callers that need
    // success, and by the runner for a program it killed on request).
    struct Failed {
        std::string executable;
        std::int32_t exitCode = 0;
        std::string standardError;
        friend bool operator==(const Failed&, const Failed&) = default;
    };
    using Case = std::variant<LaunchFailed, Failed>;

    static CommandError launchFailed(std::string executable, std::string underlying) {
        return CommandError(LaunchFailed{std::move(executable), std::move(underlying)});
    }
    static CommandError failed(std::string executable, std::int32_t exitCode, std::string standardError) {
        return CommandError(Failed{std::move(executable), exitCode, std::move(standardError)});
    }

    const Case& value() const { return value_; }
    bool isLaunchFailure() const { return std::holds_alternative<LaunchFailed>(value_); }
    const std::string& executable() const;

    // "error.command.launch_failed" (executable, underlying); for `failed`
    // "error.command.failed" (executable, exit code) when standard error is
    // only white space, else "error.command.failed_detail" (executable, exit
    // code, standard error trimmed).
    std::string description() const override;
    const char* what() const noexcept override;

    friend bool operator==(const CommandError& a, const CommandError& b) { return a.value_ == b.value_; }

private:
    explicit CommandError(Case value) : value_(std::move(value)) {}

    Case value_;
};

} // namespace duruzivoza
