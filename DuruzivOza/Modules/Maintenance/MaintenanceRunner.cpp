#include "Modules/Maintenance/MaintenanceRunner.h"

#include "Measurement/PathContainment.h"
#include "Measurement/ScanIdentityProbe.h"
#include "Model/EvidenceLevel.h"
#include "Modules/Maintenance/MaintenanceTable.h"
#include "Platform/AdvisoryFileLock.h"
#include "Platform/UserFolders.h"
#include "Removal/RemovalError.h"
#include "Removal/RemovalRunner.h"
#include "Services/Commands/CommandError.h"
#include "Support/CleanerLog.h"
#include "Support/EngineError.h"
#include "Support/Localization.h"
#include "Support/TextTrimming.h"
#include "Support/ValidUtf8.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <set>
#include <stdexcept>

namespace duruzivoza {
namespace {

namespace fs = std::filesystem;

// The script tool reports a cancelled authorisation prompt with this number.
constexpr std::int64_t userCancelled = -128;

// A failure's text as an outcome carries it: well-formed UTF-8.
std::string validDescription(const std::exception& error) { return validUtf8(describe(error)); }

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

// pkexec's exit status when the authorisation dialog was dismissed.
constexpr int pkexecDismissed = 126;

// The socket a running service answers on.
std::string_view serviceSocket(std::string_view service) {
    if (service == "systemd-resolved") {
        return "/run/systemd/resolve/io.systemd.Resolve";
    }
    if (service == "nscd") {
        return "/run/nscd/socket";
    }
    return {};
}

// "Done: ran resolvectl." with the programs of the lines, each once.
MaintenanceOutcome ran(const std::vector<MaintenanceRunner::CommandLine>& lines) {
    std::vector<std::string> names;
    for (const auto& line : lines) {
        auto name = validUtf8(line.executable.filename().native());
        if (std::find(names.begin(), names.end(), name) == names.end()) {
            names.push_back(std::move(name));
        }
    }
    std::string joined;
    for (const auto& name : names) {
        joined += joined.empty() ? name : ", " + name;
    }
    return MaintenanceOutcome::done(L("maintenance.outcome.ran", joined));
}

bool isSuccess(const MaintenanceOutcome& outcome) { return outcome.kind() == MaintenanceOutcome::Kind::done; }

} // namespace

MaintenanceLinux MaintenanceLinux::live() {
    MaintenanceLinux parts;
    parts.enabled = true;
    parts.dataHome = UserFolders::dataHome();
    parts.configHome = UserFolders::configHome();
    parts.cacheHome = UserFolders::cacheHome();
    parts.programFolders = ProgramFolders(ProgramFolders::ofUser(UserFolders::home(), parts.dataHome, parts.configHome,
                                                                 UserFolders::stateHome(), parts.cacheHome));
    parts.runsAsRoot = ::geteuid() == 0;
    return parts;
}

MaintenanceRunner::MaintenanceRunner(std::shared_ptr<const CommandRunning> commands, BrokenPreferences preferences,
                                     Removing remove, SettingReader readsNetworkStoresSetting, fs::path systemRoot,
                                     ToolCheck toolExists, Linux onLinux, MaintenanceTable::ToolTable tools)
    : commands_(std::move(commands)), preferences_(std::move(preferences)), remove_(std::move(remove)),
      readsNetworkStoresSetting_(std::move(readsNetworkStoresSetting)), systemRoot_(std::move(systemRoot)),
      toolExists_(std::move(toolExists)), linux_(std::move(onLinux)), tools_(tools) {
    if (!commands_) {
        throw std::invalid_argument("MaintenanceRunner needs a command runner");
    }
    if (!remove_) {
        // Without a remover nothing is removed.
        remove_ = [](const ScanIdentity&, const RemovalMethod& method) {
            return RemovalOutcome::failed(RemovalError::unsupportedMethod(method).description());
        };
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
        std::vector<std::pair<MaintenanceTask, LinuxPlan>> linuxBatch;
        for (MaintenanceTask task : administrator) {
            auto missing = missingProgram(task);
            if (!missing) {
                batch.push_back(task);
            } else if (auto plan = linuxPlan(task)) {
                if (plan->unavailable) {
                    outcomes.insert_or_assign(task, *plan->unavailable);
                } else {
                    linuxBatch.emplace_back(task, std::move(*plan));
                }
            } else {
                outcomes.insert_or_assign(task, unavailable(*missing));
            }
        }
        if (!batch.empty()) {
            for (auto& [task, outcome] : runElevated(batch, stop)) {
                outcomes.insert_or_assign(task, std::move(outcome));
            }
        }
        if (!linuxBatch.empty()) {
            try {
                for (auto& [task, outcome] : runLinuxElevated(linuxBatch, stop)) {
                    outcomes.insert_or_assign(task, std::move(outcome));
                }
            } catch (const std::exception& error) {
                for (const auto& [task, plan] : linuxBatch) {
                    outcomes.insert_or_assign(task, MaintenanceOutcome::failed(validDescription(error)));
                }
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
            outcome = MaintenanceOutcome::failed(validDescription(error));
        }
        finished(task, outcome);
    }
}

MaintenanceOutcome MaintenanceRunner::run(MaintenanceTask task, std::stop_token stop) const {
    if (task == MaintenanceTask::brokenPreferences) {
        return removeBrokenPreferences();
    }
    if (task == MaintenanceTask::networkStores && !linux_.enabled && readsNetworkStoresSetting_()) {
        return MaintenanceOutcome::skipped(L("maintenance.network_stores.already"));
    }
    if (auto missing = missingProgram(task)) {
        if (task == MaintenanceTask::quickLook && linux_.enabled && linux_.cacheHome.is_absolute()) {
            return emptyThumbnails();
        }
        auto plan = linuxPlan(task);
        if (!plan) {
            return unavailable(*missing);
        }
        if (plan->unavailable) {
            return *plan->unavailable;
        }
        MaintenanceOutcome outcome = runLines(plan->user, stop);
        return isSuccess(outcome) ? ran(plan->user) : outcome;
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
    if (tools_.steps == nullptr) {
        return MaintenanceOutcome::done();
    }
    for (const auto& step : tools_.steps(task)) {
        const fs::path executable = tool(step.executable);
        std::vector<std::string> arguments(step.arguments.begin(), step.arguments.end());
        CommandOutput output;
        try {
            output = commands_->run(executable, arguments, stop);
        } catch (const std::exception& error) {
            return MaintenanceOutcome::failed(validDescription(error));
        }
        if (output.exitCode != 0) {
            return MaintenanceOutcome::failed(
                CommandError::failed(executable.filename().native(), output.exitCode, output.standardError)
                    .description());
        }
    }
    return MaintenanceOutcome::done();
}

MaintenanceOutcome MaintenanceRunner::runLines(const std::vector<CommandLine>& lines, std::stop_token stop) const {
    for (const auto& line : lines) {
        CommandOutput output;
        try {
            output = commands_->run(line.executable, line.arguments, stop);
        } catch (const std::exception& error) {
            return MaintenanceOutcome::failed(validDescription(error));
        }
        if (output.exitCode != 0) {
            return MaintenanceOutcome::failed(
                CommandError::failed(line.executable.filename().native(), output.exitCode, output.standardError)
                    .description());
        }
    }
    return MaintenanceOutcome::done();
}

MaintenanceOutcome MaintenanceRunner::emptyThumbnails() const {
    const fs::path folder = linux_.cacheHome / "thumbnails";
    // The cache folder itself must be a real folder: its entries are deleted
    // for good, so a link never leads the deletion elsewhere.
    struct stat status {};
    if (::lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
        return MaintenanceOutcome::done(L("maintenance.quick_look.empty"));
    }
    // It must lie inside the cache home it belongs to (PathContainment).
    if (!PathContainment(linux_.cacheHome, linux_.mountTable).contains(folder)) {
        return MaintenanceOutcome::done(L("maintenance.quick_look.empty"));
    }
    // The folder's real place: its parent with links resolved, itself not a
    // link. An entry reached any other way (the folder swapped meanwhile) is
    // passed over.
    std::error_code error;
    const fs::path realFolder = fs::canonical(linux_.cacheHome, error) / "thumbnails";
    if (error) {
        return MaintenanceOutcome::done(L("maintenance.quick_look.empty"));
    }
    auto names = PreferenceFiles::shared()->names(folder);
    std::sort(names.begin(), names.end());
    int removed = 0;
    std::optional<std::string> firstFailure;
    for (const auto& name : names) {
        // The program's own folders stay, wherever the homes put them.
        if (linux_.programFolders.touches(folder / name)) {
            continue;
        }
        auto identity = ScanIdentityProbe::examine(folder / name);
        if (!identity || identity->kind == ScanIdentity::Kind::link || identity->canonicalParent != realFolder) {
            continue;
        }
        const RemovalOutcome outcome = remove_(*identity, RemovalMethod::permanent());
        if (outcome.kind() == RemovalOutcome::Kind::removed) {
            ++removed;
            continue;
        }
        CleanerLog::removal().error("could not remove thumbnails: %{private}s", {outcome.reason()});
        if (!firstFailure) {
            firstFailure = outcome.reason();
        }
    }
    if (firstFailure) {
        return MaintenanceOutcome::failed(L("maintenance.quick_look.not_removed", *firstFailure));
    }
    return MaintenanceOutcome::done(L(removed == 0 ? "maintenance.quick_look.empty" : "maintenance.quick_look.done"));
}

MaintenanceOutcome MaintenanceRunner::removeBrokenPreferences() const {
    auto files = preferences_.findIdentified();
    // Launchers only: an autostart entry is the startup module's to show
    // and switch, never a broken preference to throw away.
    const auto launcherFolders = BrokenLaunchers::userFolders(linux_.dataHome);
    if (linux_.enabled && !launcherFolders.empty()) {
        BrokenLaunchers launchers(
            launcherFolders, linux_.mountTable,
            linux_.now ? linux_.now : [] { return std::chrono::system_clock::now(); }, linux_.programExists);
        for (auto& identity : launchers.find()) {
            files.push_back(std::move(identity));
        }
    }
    // Nothing of the program's own folders is moved, wherever the homes lead.
    std::erase_if(files, [&](const ScanIdentity& identity) { return linux_.programFolders.touches(identity.path); });
    if (files.empty()) {
        return MaintenanceOutcome::done(L("maintenance.preferences.none"));
    }
    std::string moved;
    bool anyMoved = false;
    for (const auto& identity : files) {
        // The entry the search read, and only that one: the remover acts on
        // it through its parent as resolved then, or not at all.
        const RemovalOutcome outcome = remove_(identity, RemovalMethod::trash());
        if (outcome.kind() != RemovalOutcome::Kind::removed) {
            CleanerLog::removal().error("could not trash a broken preference: %{private}s", {outcome.reason()});
            continue;
        }
        if (anyMoved) {
            moved += ", ";
        }
        moved += validUtf8(identity.path.stem().native());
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
        output = commands_->run(tool(tools_.scriptTool), {"-e", elevatedScript(tasks, tools_)}, stop);
    } catch (const std::exception& error) {
        return everyTask(MaintenanceOutcome::failed(validDescription(error)));
    }

    const std::string errorText(TextTrimming::trimmed(output.standardError));
    // The tool ends its message with the error number in brackets.
    if (output.exitCode != 0 && errorText.ends_with("(" + std::to_string(userCancelled) + ")")) {
        return everyTask(MaintenanceOutcome::skipped(L("maintenance.outcome.no_admin")));
    }
    // Each command prints its marker only when it succeeded, so a printed
    // marker means done even when a later command made the script fail.
    const auto lines = nonEmptyLines(validUtf8(output.standardOutput));
    const std::string failure =
        output.exitCode != 0 && !errorText.empty() ? errorText : L("maintenance.outcome.command_failed");
    for (MaintenanceTask task : tasks) {
        const auto* command = tools_.elevatedCommand ? tools_.elevatedCommand(task) : nullptr;
        if (command != nullptr && lines.contains(std::string(command->marker))) {
            outcomes.emplace_back(task, elevatedSuccess(task));
        } else {
            outcomes.emplace_back(task, MaintenanceOutcome::failed(failure));
        }
    }
    return outcomes;
}

std::string MaintenanceRunner::elevatedScript(const std::vector<MaintenanceTask>& tasks,
                                              const MaintenanceTable::ToolTable& tools) {
    std::string body = "true";
    for (MaintenanceTask task : tasks) {
        if (const auto* command = tools.elevatedCommand ? tools.elevatedCommand(task) : nullptr) {
            body += "; (";
            body += command->shellCommand;
            body += ") && echo ";
            body += command->marker;
        }
    }
    return "do shell script \"" + body + "\" with administrator privileges";
}

std::vector<std::pair<MaintenanceTask, MaintenanceOutcome>>
MaintenanceRunner::runLinuxElevated(const std::vector<std::pair<MaintenanceTask, LinuxPlan>>& tasks,
                                    std::stop_token stop) const {
    std::map<MaintenanceTask, MaintenanceOutcome> elevated;
    std::vector<std::pair<std::string_view, std::vector<CommandLine>>> batch;
    for (const auto& [task, plan] : tasks) {
        if (!plan.administrator.empty()) {
            batch.emplace_back(rawValue(task), plan.administrator);
        }
    }
    auto everyBatchTask = [&](const MaintenanceOutcome& outcome) {
        for (const auto& [task, plan] : tasks) {
            if (!plan.administrator.empty()) {
                elevated.insert_or_assign(task, outcome);
            }
        }
    };
    if (batch.empty()) {
        // Nothing needs the administrator: no prompt.
    } else if (linux_.runsAsRoot) {
        for (const auto& [task, plan] : tasks) {
            if (!plan.administrator.empty()) {
                elevated.insert_or_assign(task, runLines(plan.administrator, stop));
            }
        }
    } else if (auto pkexec = program("pkexec"); !pkexec) {
        everyBatchTask(unavailable("pkexec"));
    } else if (auto find = program("find"); !find) {
        everyBatchTask(unavailable("find"));
    } else {
        std::vector<std::string> arguments{linux_.batchProgram ? linux_.batchProgram->native() : find->native()};
        auto steps = batchArguments(batch);
        arguments.insert(arguments.end(), steps.begin(), steps.end());
        CommandOutput output;
        std::optional<MaintenanceOutcome> whole;
        try {
            output = commands_->run(*pkexec, arguments, stop);
        } catch (const std::exception& error) {
            whole = MaintenanceOutcome::failed(validDescription(error));
        }
        const std::string errorText(TextTrimming::trimmed(output.standardError));
        if (!whole && output.exitCode == pkexecDismissed) {
            whole = MaintenanceOutcome::skipped(L("maintenance.outcome.no_admin"));
        }
        if (whole) {
            everyBatchTask(*whole);
        } else {
            const auto lines = nonEmptyLines(validUtf8(output.standardOutput));
            const std::string failure =
                output.exitCode != 0 && !errorText.empty() ? errorText : L("maintenance.outcome.command_failed");
            for (const auto& [task, plan] : tasks) {
                if (!plan.administrator.empty()) {
                    elevated.insert_or_assign(task, lines.contains(std::string(rawValue(task)))
                                                        ? MaintenanceOutcome::done()
                                                        : MaintenanceOutcome::failed(failure));
                }
            }
        }
    }

    std::vector<std::pair<MaintenanceTask, MaintenanceOutcome>> outcomes;
    for (const auto& [task, plan] : tasks) {
        auto found = elevated.find(task);
        if (found != elevated.end() && !isSuccess(found->second)) {
            outcomes.emplace_back(task, found->second);
            continue;
        }
        MaintenanceOutcome userPart = runLines(plan.user, stop);
        if (!isSuccess(userPart)) {
            outcomes.emplace_back(task, std::move(userPart));
            continue;
        }
        std::vector<CommandLine> all = plan.administrator;
        all.insert(all.end(), plan.user.begin(), plan.user.end());
        outcomes.emplace_back(task, ran(all));
    }
    return outcomes;
}

std::vector<std::string>
MaintenanceRunner::batchArguments(const std::vector<std::pair<std::string_view, std::vector<CommandLine>>>& tasks) {
    // find visits "/" alone; each "-exec" action is true when its program
    // exited with 0, "-a" (implied) stops at the first false one, and ","
    // goes on to the next task whatever the last one gave.
    std::vector<std::string> arguments{"/", "-maxdepth", "0"};
    for (const auto& [marker, lines] : tasks) {
        if (arguments.size() > 3) {
            arguments.emplace_back(",");
        }
        arguments.emplace_back("(");
        for (const auto& line : lines) {
            arguments.emplace_back("-exec");
            arguments.push_back(line.executable.native());
            for (const auto& argument : line.arguments) {
                // find would end the action at ";" and put "/" for "{}".
                if (argument == ";" || argument.find("{}") != std::string::npos) {
                    throw std::invalid_argument("an administrator step argument find would change");
                }
                arguments.push_back(argument);
            }
            arguments.emplace_back(";");
        }
        arguments.emplace_back("-printf");
        arguments.push_back(std::string(marker) + "\\n");
        arguments.emplace_back(")");
    }
    return arguments;
}

std::optional<MaintenanceRunner::LinuxPlan> MaintenanceRunner::linuxPlan(MaintenanceTask task) const {
    if (!linux_.enabled) {
        return std::nullopt;
    }
    LinuxPlan plan;
    switch (task) {
    case MaintenanceTask::dnsCache: {
        struct Candidate {
            std::string_view service;
            std::string_view program;
            std::string_view argument;
        };
        constexpr std::array<Candidate, 2> candidates{{
            {"systemd-resolved", "resolvectl", "flush-caches"},
            {"nscd", "nscd", "--invalidate=hosts"},
        }};
        std::optional<std::string_view> missing;
        for (const auto& candidate : candidates) {
            if (!serviceRuns(candidate.service)) {
                continue;
            }
            if (auto found = program(candidate.program)) {
                plan.administrator.push_back({*found, {std::string(candidate.argument)}});
                return plan;
            }
            missing = missing.value_or(candidate.program);
        }
        plan.unavailable =
            missing ? unavailable(fs::path(*missing))
                    : MaintenanceOutcome::skipped(L("maintenance.outcome.not_running", "systemd-resolved, nscd"));
        return plan;
    }
    case MaintenanceTask::launchServices: {
        const std::array<std::pair<std::string_view, fs::path>, 2> tools{{
            {"update-desktop-database", linux_.dataHome / "applications"},
            {"update-mime-database", linux_.dataHome / "mime"},
        }};
        std::optional<std::string_view> missing;
        for (const auto& [name, folder] : tools) {
            auto found = program(name);
            if (!found) {
                missing = missing.value_or(name);
                continue;
            }
            std::error_code error;
            if (!linux_.dataHome.is_absolute() || !fs::is_directory(folder, error)) {
                continue;
            }
            plan.user.push_back({*found, {folder.native()}});
        }
        if (plan.user.empty()) {
            plan.unavailable = missing ? unavailable(fs::path(*missing))
                                       : MaintenanceOutcome::skipped(L("maintenance.launch_services.nothing"));
        }
        return plan;
    }
    case MaintenanceTask::spotlightIndex: {
        if (auto found = program("updatedb")) {
            plan.administrator.push_back({*found, {}});
        }
        struct Indexer {
            std::string_view program;
            std::array<std::string_view, 2> arguments;
        };
        constexpr std::array<Indexer, 4> indexers{{
            {"localsearch", {"reset", "--filesystem"}},
            {"tracker3", {"reset", "--filesystem"}},
            {"balooctl6", {"purge", {}}},
            {"balooctl", {"purge", {}}},
        }};
        for (const auto& indexer : indexers) {
            if (auto found = program(indexer.program)) {
                CommandLine line{*found, {}};
                for (auto argument : indexer.arguments) {
                    if (!argument.empty()) {
                        line.arguments.emplace_back(argument);
                    }
                }
                plan.user.push_back(std::move(line));
                break;
            }
        }
        if (plan.administrator.empty() && plan.user.empty()) {
            plan.unavailable = unavailable("updatedb");
        }
        return plan;
    }
    case MaintenanceTask::networkStores:
        // Nothing here writes folder-view files on network volumes: there is
        // nothing to keep clean, and no program is missing.
        plan.unavailable = MaintenanceOutcome::skipped(L("maintenance.network_stores.not_needed"));
        return plan;
    case MaintenanceTask::fontCache:
        if (auto found = program("fc-cache")) {
            plan.user.push_back({*found, {"--really-force"}});
        } else {
            plan.unavailable = unavailable("fc-cache");
        }
        return plan;
    default:
        return std::nullopt;
    }
}

std::optional<fs::path> MaintenanceRunner::program(std::string_view name) const {
    for (auto folder : programFolders) {
        fs::path candidate = tool(std::string(folder) + "/" + std::string(name));
        if (toolExists_(candidate)) {
            return candidate;
        }
    }
    return std::nullopt;
}

bool MaintenanceRunner::serviceRuns(std::string_view service) const {
    if (linux_.serviceRuns) {
        return linux_.serviceRuns(service);
    }
    const auto socket = serviceSocket(service);
    struct stat status {};
    return !socket.empty() && ::stat(tool(socket).c_str(), &status) == 0 && S_ISSOCK(status.st_mode);
}

MaintenanceRunner::Removing MaintenanceRunner::throughRemover(Remover remover, std::shared_ptr<RemovalLog> log,
                                                              TrashRoute trashRoute) {
    return [remover = std::move(remover), log = std::move(log),
            trashRoute = std::move(trashRoute)](const ScanIdentity& identity, const RemovalMethod& method) {
        if (!log) {
            return RemovalOutcome::failed(RemovalError::unsupportedMethod(method).description());
        }
        // One removal at a time: a cleanup run and this removal wait for each other.
        std::optional<AdvisoryFileLock> runLock;
        const fs::path lockFile = log->directory() / RemovalRunner::runLockFileName;
        try {
            std::error_code folderError;
            fs::create_directories(log->directory(), folderError);
            runLock.emplace(lockFile);
        } catch (const std::exception&) {
            CleanerLog::removal().error("removal run lock not taken at %{private}s: %{public}s",
                                        {lockFile.native(), duruzivoza::describe(std::current_exception())});
        }
        try {
            return remover.remove(identity.path, identity, method, EvidenceLevel::certain, *log, trashRoute);
        } catch (...) {
            return RemovalOutcome::failed(duruzivoza::describe(std::current_exception()));
        }
    };
}

bool MaintenanceRunner::networkStoresAreOff() { return false; }

bool MaintenanceRunner::isExecutableFile(const fs::path& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
           (status.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
}

fs::path MaintenanceRunner::tool(std::string_view absolutePath) const {
    return systemRoot_ / fs::path(absolutePath).relative_path();
}

std::optional<MaintenanceOutcome> MaintenanceRunner::unavailability(MaintenanceTask task) const {
    if (task == MaintenanceTask::brokenPreferences) {
        return std::nullopt;
    }
    if (task == MaintenanceTask::networkStores && !linux_.enabled && readsNetworkStoresSetting_()) {
        return MaintenanceOutcome::skipped(L("maintenance.network_stores.already"));
    }
    const auto missing = missingProgram(task);
    if (!missing) {
        return std::nullopt;
    }
    if (task == MaintenanceTask::quickLook && linux_.enabled && linux_.cacheHome.is_absolute()) {
        return std::nullopt;
    }
    auto plan = linuxPlan(task);
    if (!plan) {
        return unavailable(*missing);
    }
    return plan->unavailable;
}

std::optional<fs::path> MaintenanceRunner::missingProgram(MaintenanceTask task) const {
    std::vector<fs::path> programs;
    if (tools_.steps != nullptr) {
        for (const auto& step : tools_.steps(task)) {
            programs.push_back(tool(step.executable));
        }
    }
    if (const auto* command = tools_.elevatedCommand ? tools_.elevatedCommand(task) : nullptr) {
        programs.push_back(tool(tools_.scriptTool));
        for (auto program : command->programs) {
            programs.push_back(tool(program));
        }
    }
    // No tool of the table carries the task out: it is missing as a whole.
    if (programs.empty()) {
        return fs::path(rawValue(task));
    }
    for (const auto& program : programs) {
        // Where the counterparts are used, these tools are never looked for:
        // a program of the same name here (Debian ships a `defaults`) is not
        // the tool the task means, so the counterpart decides.
        if (linux_.enabled || !toolExists_(program)) {
            return program;
        }
    }
    return std::nullopt;
}

} // namespace duruzivoza
