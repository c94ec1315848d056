#pragma once

#include "Services/Commands/CommandError.h"
#include "Services/Commands/CommandRunning.h"
#include "Services/StartupReaders/StartupInventory.h"
#include "TestSupport/TemporaryFolder.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <variant>
#include <vector>

namespace duruzivoza::test {

// An XML property list around `body` (the top-level value).
inline std::string plist(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" + body + "</plist>\n";
}

// A top-level dictionary of the given "<key>..</key><value/>" pairs.
inline std::string plistDict(const std::string& pairs) { return plist("<dict>" + pairs + "</dict>"); }

// Records every run and answers with one scripted output or error.
class RecordingRunner final : public CommandRunning {
public:
    struct Run {
        std::string executable;
        std::vector<std::string> arguments;
    };
    std::variant<CommandOutput, CommandError> answer = CommandOutput{};
    mutable std::vector<Run> runs;
    mutable bool sawStopToken = false;

    CommandOutput run(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
                      std::stop_token stop = {}) const override {
        runs.push_back({executable.string(), arguments});
        sawStopToken = stop.stop_possible();
        if (const auto* error = std::get_if<CommandError>(&answer)) {
            throw *error;
        }
        return std::get<CommandOutput>(answer);
    }
};

inline CommandOutput exited(std::int32_t code, std::string standardOutput = {}, std::string standardError = {}) {
    CommandOutput output;
    output.exitCode = code;
    output.standardOutput = std::move(standardOutput);
    output.standardError = std::move(standardError);
    return output;
}

// A desktop entry of an application that runs `exec`, with `more` lines after it.
inline std::string desktopEntry(const std::string& exec, const std::string& more = {}) {
    return "[Desktop Entry]\nType=Application\nName=Thing\nExec=" + exec + "\n" + more;
}

// The item whose job has `label`, or null.
inline const StartupItem* itemLabelled(const std::vector<StartupItem>& items, const std::string& label) {
    auto found =
        std::find_if(items.begin(), items.end(), [&](const StartupItem& item) { return item.job.label == label; });
    return found == items.end() ? nullptr : &*found;
}

} // namespace duruzivoza::test
