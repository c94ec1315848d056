#pragma once

#include "Model/RemovalCommand.h"
#include "Services/Commands/CommandError.h"
#include "Services/Commands/CommandOutput.h"
#include "Services/Commands/CommandRunning.h"

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace duruzivoza::test {

// A command runner that starts nothing: every program "runs" with `output`,
// or fails to launch with `launchError` when one is set. Records what it was
// asked to run; safe to use from several threads.
class FakeCommandRunner final : public CommandRunning {
public:
    // A program and its arguments, as asked for.
    using Run = RemovalCommand;

    FakeCommandRunner() = default;
    explicit FakeCommandRunner(CommandOutput answer) : output(std::move(answer)) {}
    explicit FakeCommandRunner(CommandError failure) : launchError(std::move(failure)) {}

    CommandOutput output;
    std::optional<CommandError> launchError;

    CommandOutput run(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
                      std::stop_token) const override {
        std::lock_guard lock(mutex_);
        runs_.push_back({executable, arguments});
        if (launchError) {
            throw *launchError;
        }
        return output;
    }

    std::vector<Run> runs() const {
        std::lock_guard lock(mutex_);
        return runs_;
    }

private:
    mutable std::mutex mutex_;
    mutable std::vector<Run> runs_;
};

} // namespace duruzivoza::test
