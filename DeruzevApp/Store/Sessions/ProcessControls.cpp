// Quitting and reopening memory holders, ending the processes behind signal
// rows, and reading the heaviest holders.
#include "Store/Sessions/ProcessControls.h"

#include "Modules/DevServers/ServerGroup.h"
#include "Modules/Memory/MemoryCleaner.h"
#include "Modules/Memory/MemoryHolders.h"
#include "Services/Processes/ProcessListError.h"
#include "Store/Applications/ApplicationQuitRun.h"
#include "Store/Modules/ModuleRecovery.h"
#include "Store/Sessions/Announce.h"
#include "Store/Sessions/ScanSession.h"
#include "Store/Sessions/SelectionSession.h"
#include "Store/Sessions/StoreContext.h"
#include "Support/CleanerLog.h"
#include "Support/EngineError.h"
#include "Support/ExecutablePath.h"
#include "Support/Localization.h"

#include <algorithm>
#include <cerrno>
#include <stdexcept>

namespace deruzev {
namespace {

// Runs `work` and answers the failure's description, if any.
std::optional<std::string> failureOf(const std::function<void()>& work) {
    try {
        work();
        return std::nullopt;
    } catch (const std::exception& error) {
        return duruzivoza::describe(error);
    }
}

// Stands in for a terminator the store was not given: nothing is ended, and
// the attempt says the ending is not available here.
void cannotEnd(std::int32_t, std::uint64_t) { throw std::runtime_error(duruzivoza::L("ui.unavailable_here")); }

} // namespace

ProcessControls::ProcessControls(StoreContext& context, ScanSession& scan, SelectionSession& selection, QObject* parent)
    : QObject(parent), context_(context), scan_(scan), selection_(selection) {}

ProcessControls::~ProcessControls() = default;

void ProcessControls::setProcessError(std::optional<std::string> text) {
    announce(*this, processError_, std::move(text), &ProcessControls::processErrorChanged);
}

// The process table.

ProcessControls::ProcessTable ProcessControls::processTable() const { return context_.parts.runningProcesses; }

std::int32_t ProcessControls::ownPID() const { return context_.parts.ownPID; }

// Holders.

void ProcessControls::heaviestHolders(int limit, std::function<void(std::vector<duruzivoza::MemoryHolder>)> done) {
    // Without a process table the reading fails as an unreadable table does;
    // without a display no window can be asked to close.
    auto read = context_.parts.runningProcesses;
    if (!read) {
        read = []() -> std::vector<duruzivoza::RunningProcess> {
            throw duruzivoza::ProcessListError::sysctlFailed(ENOSYS);
        };
    }
    const auto own = context_.parts.ownPID;
    auto owners = context_.parts.askableWindowOwners;
    if (!owners) {
        owners = [] { return std::optional<std::set<std::int32_t>>(); };
    }
    context_.memoryWorkers().run([this, read, facts = context_.parts.holderFacts,
                                  privateMemory = context_.parts.privateMemoryReader, own, limit, owners,
                                  endOffered = endOffered_, done = std::move(done)]() mutable {
        std::vector<duruzivoza::MemoryHolder> holders;
        std::optional<std::string> failure;
        try {
            const auto snapshot = read();
            holders = duruzivoza::MemoryHolders::heaviest(
                snapshot, own, limit, facts ? facts() : duruzivoza::MemoryHolders::ExecutableFacts{},
                privateMemory ? privateMemory() : duruzivoza::ProcessList::PrivateMemoryReader());
            // The desktop session's own processes and the ones this program
            // was started from are marked: ending one asks first.
            const auto ancestors = duruzivoza::DesktopSession::ancestors(snapshot, own);
            for (auto& holder : holders) {
                holder.sessionRole = duruzivoza::DesktopSession::roleOf(holder.processes, ancestors);
            }
        } catch (const std::exception& error) {
            failure = duruzivoza::describe(error);
        }
        // An installed application of this system is asked to quit through
        // its windows; one without a window that can be asked is ended.
        std::optional<std::optional<std::set<std::int32_t>>> windowOwners;
        for (auto& holder : holders) {
            if (!holder.bundlePath || !holder.bundlePath->ends_with(".desktop")) {
                continue;
            }
            if (endOffered.contains(*holder.bundlePath)) {
                holder.windowsCanBeAsked = false;
                continue;
            }
            if (!windowOwners) {
                windowOwners = owners();
            }
            holder.windowsCanBeAsked = *windowOwners && std::any_of(holder.processes.begin(), holder.processes.end(),
                                                                    [&](const duruzivoza::RunningProcess& process) {
                                                                        return (*windowOwners)->contains(process.pid);
                                                                    });
        }
        context_.post([this, holders = std::move(holders), failure, done = std::move(done)]() mutable {
            if (failure) {
                setProcessError(*failure);
            }
            if (done)
                done(std::move(holders));
        });
    });
}

void ProcessControls::end(const duruzivoza::MemoryHolder& holder, bool relaunch, std::function<void()> done) {
    if (!holder.bundlePath) {
        for (const auto& process : holder.processes) {
            endProcess(process.pid, process.startTime);
        }
        if (done)
            done();
        return;
    }
    auto quit = ApplicationQuitRun::quitterOf(context_.parts);
    const std::filesystem::path bundle = *holder.bundlePath;
    const auto stop = context_.lifetime.get_token();
    // Ending was offered after its windows were asked: it is ended now.
    const bool force = endOffered_.contains(*holder.bundlePath);
    context_.memoryWorkers().run([this, quit, bundle, stop, holder, relaunch, force, done = std::move(done)]() mutable {
        auto outcome = quit(bundle, force, stop);
        context_.post([this, holder, relaunch, outcome, done = std::move(done)]() mutable {
            quitLanded(holder, relaunch, outcome, std::move(done));
        });
    });
}

void ProcessControls::canAskToClose(const std::filesystem::path& bundle, std::function<void(bool)> done) {
    auto ask = ApplicationQuitRun::askabilityOf(context_.parts);
    context_.memoryWorkers().run([this, ask, bundle, done = std::move(done)]() mutable {
        const bool askable = ask(bundle);
        context_.post([askable, done = std::move(done)] {
            if (done) {
                done(askable);
            }
        });
    });
}

void ProcessControls::quitLanded(const duruzivoza::MemoryHolder& holder, bool relaunch,
                                 ApplicationQuitter::Outcome outcome, std::function<void()> done) {
    const bool isEntry = holder.bundlePath->ends_with(".desktop");
    switch (outcome.kind) {
    case ApplicationQuitter::Outcome::Kind::stillRunning:
        if (isEntry && holder.windowsCanBeAsked) {
            // Its windows were asked and it is still there, perhaps asking
            // about unsaved work: ending it is offered now, and says so.
            endOffered_.insert(*holder.bundlePath);
            setProcessError(duruzivoza::L("memory.holder.quit.asking", holder.name));
        } else {
            setProcessError(duruzivoza::L("uninstall.quit.still_running", outcome.name));
        }
        if (done)
            done();
        return;
    case ApplicationQuitter::Outcome::Kind::notPermitted:
        setProcessError(duruzivoza::L("uninstall.quit.not_permitted", outcome.name));
        if (done)
            done();
        return;
    case ApplicationQuitter::Outcome::Kind::quit:
        break;
    }
    endOffered_.erase(*holder.bundlePath);
    duruzivoza::CleanerLog::memory().notice("quit %{public}s%{public}s",
                                            {holder.name, relaunch ? " to reopen it" : ""});
    setProcessError(std::nullopt);
    if (relaunch && holder.bundlePath->ends_with(".desktop")) {
        reopenEntry(holder);
    } else if (relaunch) {
        // The executable of the first member that is its bundle's main one.
        std::optional<std::string> executable;
        for (const auto& process : holder.processes) {
            if (!process.path.empty() && duruzivoza::ExecutablePath::isBundleMain(process.path)) {
                executable = process.path;
                break;
            }
        }
        const auto& start = context_.parts.startProgram;
        if (!executable || !start || !start(*executable)) {
            const std::string description = executable ? "the program did not start" : "no main executable is known";
            setProcessError(duruzivoza::L("memory.holder.reopen_failed", holder.name, description));
            duruzivoza::CleanerLog::app().error("could not reopen %{public}s: %{public}s", {holder.name, description});
        }
    }
    if (done)
        done();
}

void ProcessControls::reopenEntry(const duruzivoza::MemoryHolder& holder) {
    // An installed application of this system is started as its desktop
    // entry says: its command, field codes dropped, without a shell.
    const auto arguments = ModuleRecovery::command(*holder.bundlePath);
    const auto& start = context_.parts.startCommand;
    if (!arguments || arguments->empty() || !start || !start(*arguments)) {
        const std::string description =
            arguments && !arguments->empty() ? "the program did not start" : "the desktop entry names no program";
        setProcessError(duruzivoza::L("memory.holder.reopen_failed", holder.name, description));
        duruzivoza::CleanerLog::app().error("could not reopen %{public}s: %{public}s", {holder.name, description});
    }
}

// Single processes.

bool ProcessControls::endProcess(std::int32_t pid, std::uint64_t startTime, Terminator terminate) {
    if (!terminate) {
        terminate = context_.parts.terminate ? context_.parts.terminate : Terminator(&cannotEnd);
    }
    if (auto failure = failureOf([&] { terminate(pid, startTime); })) {
        setProcessError(*failure);
        duruzivoza::CleanerLog::app().error("could not end %{public}d: %{public}s", {pid, *failure});
        return false;
    }
    duruzivoza::CleanerLog::memory().notice("ended process %{public}d", {pid});
    setProcessError(std::nullopt);
    removeSignalRows(pid);
    return true;
}

void ProcessControls::removeSignalRows(std::int32_t pid) {
    auto rows = scan_.modules();
    for (auto& row : rows) {
        std::erase_if(row.items, [pid](const duruzivoza::CleanupItem& item) {
            const auto* signal = item.method.get<duruzivoza::RemovalMethod::Signal>();
            return signal != nullptr && signal->pid == pid;
        });
    }
    scan_.replaceModules(std::move(rows));
}

void ProcessControls::endProcess(const std::string& itemID, Terminator terminate, Terminator terminateTree) {
    const auto& modules = scan_.modules();
    std::size_t moduleIndex = modules.size();
    const duruzivoza::CleanupItem* found = nullptr;
    for (std::size_t index = 0; index < modules.size() && found == nullptr; ++index) {
        for (const auto& item : modules[index].items) {
            if (item.id == itemID) {
                found = &item;
                moduleIndex = index;
                break;
            }
        }
    }
    if (found == nullptr) {
        return;
    }
    const auto* signal = found->method.get<duruzivoza::RemovalMethod::Signal>();
    if (signal == nullptr) {
        return;
    }
    const auto pid = signal->pid;
    const auto startTime = signal->startTime;
    const auto title = found->title;
    const bool tree = found->groupID == duruzivoza::ServerGroup::agentLeftovers;
    if (!terminate) {
        terminate = context_.parts.terminate ? context_.parts.terminate : Terminator(&cannotEnd);
    }
    if (!terminateTree) {
        terminateTree = context_.parts.terminateTree ? context_.parts.terminateTree : Terminator(&cannotEnd);
    }
    if (auto failure = failureOf([&] { (tree ? terminateTree : terminate)(pid, startTime); })) {
        setProcessError(*failure);
        duruzivoza::CleanerLog::app().error("could not end %{public}d: %{public}s", {pid, *failure});
        return;
    }
    duruzivoza::CleanerLog::memory().notice("ended %{public}s (%{public}d)%{public}s",
                                            {title, pid, tree ? " with everything it started" : ""});
    setProcessError(std::nullopt);
    auto rows = scan_.modules();
    std::erase_if(rows[moduleIndex].items, [&](const duruzivoza::CleanupItem& item) { return item.id == itemID; });
    scan_.replaceModules(std::move(rows));
    selection_.deselect({itemID});
}

} // namespace deruzev

#include "moc_ProcessControls.cpp"
