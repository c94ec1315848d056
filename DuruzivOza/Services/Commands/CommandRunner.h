#pragma once

#include "Platform/ProcessSpawning.h"
#include "Services/Commands/CommandRunning.h"

#include <memory>

namespace duruzivoza {

// The one real CommandRunning: starts the program directly with standard
// input from /dev/null, gathers both outputs completely (no time-out, no size
// limit: the programs given are system tools with fixed arguments that end on
// their own; a stop token ends any of them), and reports the exit status.
class CommandRunner final : public CommandRunning {
public:
    explicit CommandRunner(std::shared_ptr<const ProcessSpawning> spawner);

    CommandOutput run(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
                      std::stop_token stop = {}) const override;

    // The one live runner, over the live spawner; only the composition
    // chooses it.
    static std::shared_ptr<const CommandRunning> live();

private:
    std::shared_ptr<const ProcessSpawning> spawner_;
};

} // namespace duruzivoza
