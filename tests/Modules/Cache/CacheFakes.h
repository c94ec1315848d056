#pragma once

#include "Services/Commands/CommandError.h"
#include "Services/Commands/CommandRunning.h"

#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

namespace duruzivoza::test {

// A command runner that answers from a script, per executable and first
// distinctive arguments, and records every run.
class ScriptedRunner final : public CommandRunning {
public:
    using Answer = std::variant<CommandOutput, CommandError>;

    struct Run {
        std::string executable;
        std::vector<std::string> arguments;
    };

    static CommandOutput printing(std::string standardOutput, std::int32_t exitCode = 0,
                                  std::string standardError = {}) {
        CommandOutput output;
        output.standardOutput = std::move(standardOutput);
        output.exitCode = exitCode;
        output.standardError = std::move(standardError);
        return output;
    }

    // Answers every run whose joined arguments contain `marker` (the first
    // such rule wins); runs without a rule exit 1 with nothing printed.
    void answer(std::string executable, std::string marker, Answer answer) {
        rules_.push_back({std::move(executable), std::move(marker), std::move(answer)});
    }

    CommandOutput run(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
                      std::stop_token) const override {
        std::lock_guard lock(mutex_);
        runs_.push_back({executable.native(), arguments});
        std::string joined;
        for (const auto& argument : arguments) {
            joined += argument + "\x1f";
        }
        for (const auto& rule : rules_) {
            if (rule.executable == executable.native() && joined.find(rule.marker) != std::string::npos) {
                if (const auto* error = std::get_if<CommandError>(&rule.answer)) {
                    throw *error;
                }
                return std::get<CommandOutput>(rule.answer);
            }
        }
        return printing("", 1);
    }

    std::vector<Run> runs() const {
        std::lock_guard lock(mutex_);
        return runs_;
    }

private:
    struct Rule {
        std::string executable;
        std::string marker;
        Answer answer;
    };
    std::vector<Rule> rules_;
    mutable std::mutex mutex_;
    mutable std::vector<Run> runs_;
};

} // namespace duruzivoza::test
