#include "Modules/Maintenance/MaintenanceRunner.h"

#include "Modules/Cache/CommandError.h"
#include "Modules/Maintenance/MaintenanceTable.h"
#include "Removal/FinderTrash.h"
#include "Removal/Trash.h"
#include "Support/CleanerLog.h"
#include "Support/EngineError.h"
#include "Support/Localization.h"
#include "Support/TextTrimming.h"
#include "Support/ValidUtf8.h"

#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <set>
#include <stdexcept>

namespace duruzivoza {
namespace {

namespace fs = std::filesystem;

// The script tool reports a cancelled authorisation prompt with this number.
constexpr std::int64_t userCancelled = -128;

std::string describe(const std::exception& error) {
    if (const auto* engineError = dynamic_cast<const EngineError*>(&error)) {
        return engineError->description();
    }
    return validUtf8(error.what());
}

// The non-empty lines of a text, split at every line break (LF, VT, FF, CR,
// NEL, LINE SEPARATOR, PARAGRAPH SEPARATOR; CR LF gives an empty line between,
// which is dropped). The text is well-formed UTF-8, so these byte sequences
// stand for those characters only.
std::set<std::string> nonEmptyLines(const std::string& text) {
    std::set<std::string> lines;
    std::string line;
    auto flush = [&] {
        if (!line.empty()) {
            lines.insert(std::move(line));
        }
        line.clear();
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x0A && byte <= 0x0D) {
            flush();
        } else if (text.compare(i, 2, "\xC2\x85") == 0) {
            flush();
            i += 1;
        } else if (text.compare(i, 3, "\xE2\x80\xA8") == 0 || text.compare(i, 3, "\xE2\x80\xA9") == 0) {
            flush();
            i += 2;
        } else {
            line.push_back(text[i]);
        }
    }
    flush();
    return lines;
}

// What an administrator task that printed its marker reports.
MaintenanceOutcome elevatedSuccess(MaintenanceTask task) {
    if (task == MaintenanceTask::spotlightIndex) {
        return MaintenanceOutcome::done(L("maintenance.spotlight.done"));
    }
    return MaintenanceOutcome::done();
}

MaintenanceOutcome unavailable(const fs::path& program) {
    return MaintenanceOutcome::skipped(L("maintenance.outcome.unavailable", validUtf8(program.filename().native())));
}

} // namespace

MaintenanceRunner::MaintenanceRunner(std::shared_ptr<const CommandRunning> commands, BrokenPreferences preferences,
                                     Trashing trash, SettingReader readsNetworkStoresSetting, fs::path systemRoot,
                                     ToolCheck toolExists)
    : commands_(std::move(commands)), preferences_(std::move(preferences)), trash_(std::move(trash)),
      readsNetworkStoresSetting_(std::move(readsNetworkStoresSetting)), systemRoot_(std::move(systemRoot)),
      toolExists_(std::move(toolExists)) {
    if (!commands_) {
        throw std::invalid_argument("MaintenanceRunner needs a command runner");
    }
    if (!trash_) {
        trash_ = liveTrash();
    }
    if (!readsNetworkStoresSetting_) {
        readsNetworkStoresSetting_ = networkStoresAreOff;
    }
    if (!toolExists_) {
        toolExists_ = isExecutableFile;
    }
}

void MaintenanceRunner::run(const std::vector<MaintenanceTask>& tasks, const Starting& starting,
                            const Finished& finished, std::stop_token stop) const {
    std::vector<MaintenanceTask> administrator;
    std::vector<MaintenanceTask> others;
    for (MaintenanceTask task : allCases<MaintenanceTask>()) {
        if (std::find(tasks.begin(), tasks.end(), task) == tasks.end()) {
            continue;
        }
        (needsAdministrator(task) ? administrator : others).push_back(task);
    }

    if (!administrator.empty()) {
        for (MaintenanceTask task : administrator) {
            starting(task);
        }
        std::map<MaintenanceTask, MaintenanceOutcome> outcomes;
        std::vector<MaintenanceTask> batch;
        for (MaintenanceTask task : administrator) {
            if (auto missing = missingProgram(task)) {
                outcomes.insert_or_assign(task, unavailable(*missing));
            } else {
                batch.push_back(task);
            }
        }
        if (!batch.empty()) {
            for (auto& [task, outcome] : runElevated(batch, stop)) {
                outcomes.insert_or_assign(task, std::move(outcome));
            }
        }
        for (MaintenanceTask task : administrator) {
            auto found = outcomes.find(task);
            finished(task, found != outcomes.end()
                               ? found->second
                               : MaintenanceOutcome::failed(L("maintenance.outcome.command_failed")));
        }
    }

    for (MaintenanceTask task : others) {
        starting(task);
        MaintenanceOutcome outcome = MaintenanceOutcome::failed(L("maintenance.outcome.command_failed"));
        try {
            outcome = run(task, stop);
        } catch (const std::exception& error) {
            outcome = MaintenanceOutcome::failed(describe(error));
        }
        finished(task, outcome);
    }
}

MaintenanceOutcome MaintenanceRunner::run(MaintenanceTask task, std::stop_token stop) const {
    if (task == MaintenanceTask::brokenPreferences) {
        return removeBrokenPreferences();
    }
    if (task == MaintenanceTask::networkStores && readsNetworkStoresSetting_()) {
        return MaintenanceOutcome::skipped(L("maintenance.network_stores.already"));
    }
    if (auto missing = missingProgram(task)) {
        return unavailable(*missing);
    }
    MaintenanceOutcome outcome = runAll(task, stop);
    if (outcome == MaintenanceOutcome::done()) {
        if (task == MaintenanceTask::networkStores) {
            return MaintenanceOutcome::done(L("maintenance.network_stores.done"));
        }
        if (task == MaintenanceTask::fontCache) {
            return MaintenanceOutcome::done(L("maintenance.fonts.done"));
        }
    }
    return outcome;
}

MaintenanceOutcome MaintenanceRunner::runAll(MaintenanceTask task, std::stop_token stop) const {
    for (const auto& step : MaintenanceTable::steps(task)) {
        const fs::path executable = tool(step.executable);
        std::vector<std::string> arguments(step.arguments.begin(), step.arguments.end());
        CommandOutput output;
        try {
            output = commands_->run(executable, arguments, stop);
        } catch (const std::exception& error) {
            return MaintenanceOutcome::failed(describe(error));
        }
        if (output.exitCode != 0) {
            return MaintenanceOutcome::failed(
                CommandError::failed(executable.filename().native(), output.exitCode, output.standardError)
                    .description());
        }
    }
    return MaintenanceOutcome::done();
}

MaintenanceOutcome MaintenanceRunner::removeBrokenPreferences() const {
    const auto files = preferences_.find();
    if (files.empty()) {
        return MaintenanceOutcome::done(L("maintenance.preferences.none"));
    }
    std::string moved;
    bool anyMoved = false;
    for (const auto& file : files) {
        try {
            trash_(file);
        } catch (const std::exception& error) {
            CleanerLog::removal().error("could not trash a broken preference: %{private}s", {describe(error)});
            continue;
        }
        if (anyMoved) {
            moved += ", ";
        }
        moved += validUtf8(file.stem().native());
        anyMoved = true;
    }
    if (!anyMoved) {
        return MaintenanceOutcome::failed(L("maintenance.preferences.not_moved"));
    }
    return MaintenanceOutcome::done(L("maintenance.preferences.moved", moved));
}

std::vector<std::pair<MaintenanceTask, MaintenanceOutcome>>
MaintenanceRunner::runElevated(const std::vector<MaintenanceTask>& tasks, std::stop_token stop) const {
    std::vector<std::pair<MaintenanceTask, MaintenanceOutcome>> outcomes;
    auto everyTask = [&](const MaintenanceOutcome& outcome) {
        for (MaintenanceTask task : tasks) {
            outcomes.emplace_back(task, outcome);
        }
        return outcomes;
    };

    CommandOutput output;
    try {
        output = commands_->run(tool(MaintenanceTable::osascript), {"-e", elevatedScript(tasks)}, stop);
    } catch (const std::exception& error) {
        return everyTask(MaintenanceOutcome::failed(describe(error)));
    }

    const std::string errorText(TextTrimming::trimmed(output.standardError));
    if (output.exitCode != 0 && FinderTrash::code(errorText) == userCancelled) {
        return everyTask(MaintenanceOutcome::skipped(L("maintenance.outcome.no_admin")));
    }
    // Each command prints its marker only when it succeeded, so a printed
    // marker means done even when a later command made the script fail.
    const auto lines = nonEmptyLines(validUtf8(output.standardOutput));
    const std::string failure =
        output.exitCode != 0 && !errorText.empty() ? errorText : L("maintenance.outcome.command_failed");
    for (MaintenanceTask task : tasks) {
        const auto* command = MaintenanceTable::elevatedCommand(task);
        if (command != nullptr && lines.contains(std::string(command->marker))) {
            outcomes.emplace_back(task, elevatedSuccess(task));
        } else {
            outcomes.emplace_back(task, MaintenanceOutcome::failed(failure));
        }
    }
    return outcomes;
}

std::string MaintenanceRunner::elevatedScript(const std::vector<MaintenanceTask>& tasks) {
    std::string body = "true";
    for (MaintenanceTask task : tasks) {
        if (const auto* command = MaintenanceTable::elevatedCommand(task)) {
            body += "; (";
            body += command->shellCommand;
            body += ") && echo ";
            body += command->marker;
        }
    }
    return "do shell script \"" + body + "\" with administrator privileges";
}

bool MaintenanceRunner::networkStoresAreOff() { return false; }

MaintenanceRunner::Trashing MaintenanceRunner::liveTrash() {
    return [trash = Trash::live()](const fs::path& file) { trash->moveToTrash(file); };
}

bool MaintenanceRunner::isExecutableFile(const fs::path& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
           (status.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
}

fs::path MaintenanceRunner::tool(std::string_view absolutePath) const {
    return systemRoot_ / fs::path(absolutePath).relative_path();
}

std::optional<fs::path> MaintenanceRunner::missingProgram(MaintenanceTask task) const {
    std::vector<fs::path> programs;
    for (const auto& step : MaintenanceTable::steps(task)) {
        programs.push_back(tool(step.executable));
    }
    if (const auto* command = MaintenanceTable::elevatedCommand(task)) {
        programs.push_back(tool(MaintenanceTable::osascript));
        for (auto program : command->programs) {
            programs.push_back(tool(program));
        }
    }
    for (const auto& program : programs) {
        if (!toolExists_(program)) {
            return program;
        }
    }
    return std::nullopt;
}

} // namespace duruzivoza
