#include "Store/Applications/ApplicationQuitter.h"

#include "Modules/Memory/MemoryCleanerError.h"
#include "Services/Processes/RunningPrograms.h"
#include "Support/ApplicationDesktopEntry.h"
#include "Support/CleanerLog.h"
#include "Support/EngineError.h"
#include "Support/Localization.h"

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <iterator>
#include <mutex>
#include <set>
#include <system_error>

namespace deruzev {
namespace {

using duruzivoza::RunningProcess;

std::chrono::nanoseconds bootClock() {
    timespec now{};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

bool stoppableSleep(std::chrono::nanoseconds duration, std::stop_token stop) {
    std::mutex mutex;
    std::condition_variable_any woken;
    std::unique_lock lock(mutex);
    return !woken.wait_for(lock, stop, duration, [] { return false; });
}

bool isReplaced(const duruzivoza::MemoryCleanerError& error) {
    return std::holds_alternative<duruzivoza::MemoryCleanerError::ProcessReplaced>(error.value());
}

// Without a terminator no process can be signalled.
void refuseSignal(std::int32_t pid, std::uint64_t) { throw duruzivoza::MemoryCleanerError::signalFailed(pid, ENOSYS); }

bool isGone(const RunningProcess& process, const std::vector<RunningProcess>& table) {
    for (const auto& entry : table) {
        if (entry.pid == process.pid && entry.startTime == process.startTime) {
            return false;
        }
    }
    return true;
}

} // namespace

ApplicationQuitter::ApplicationQuitter(Seams seams) : seams_(std::move(seams)) {
    if (!seams_.readProcesses) {
        seams_.readProcesses = [] { return std::optional<std::vector<RunningProcess>>(); };
    }
    if (!seams_.terminate) {
        seams_.terminate = &refuseSignal;
    }
    if (!seams_.forceTerminate) {
        seams_.forceTerminate = &refuseSignal;
    }
    if (!seams_.now) {
        seams_.now = &bootClock;
    }
    if (!seams_.sleep) {
        seams_.sleep = &stoppableSleep;
    }
    if (seams_.ownPID == 0) {
        seams_.ownPID = static_cast<std::int32_t>(::getpid());
    }
    if (!seams_.display) {
        // No display given: none can be reached, so a quit ends the
        // processes by signal.
        seams_.display = []() -> std::optional<Display> { return std::nullopt; };
    }
    if (!seams_.members) {
        seams_.members = [](const std::filesystem::path& bundle, const std::vector<RunningProcess>& table) {
            return duruzivoza::RunningPrograms::processes(bundle, table);
        };
    }
}

ApplicationQuitter::DisplayOpener ApplicationQuitter::liveDisplay() {
    return []() -> std::optional<Display> {
        std::shared_ptr<const duruzivoza::X11Windows> display = duruzivoza::X11Windows::connect();
        if (!display) {
            return std::nullopt;
        }
        Display opened;
        opened.askableWindows = [display] {
            auto windows = display->windows();
            std::erase_if(windows,
                          [&](const duruzivoza::X11Windows::Window& window) { return !display->canAsk(window.id); });
            return windows;
        };
        opened.askToClose = [display](std::uint32_t window) { return display->askToClose(window); };
        return opened;
    };
}

ApplicationQuitter::Members
ApplicationQuitter::membersOf(std::shared_ptr<const duruzivoza::LinuxApplications> installed,
                              duruzivoza::LinuxApplicationProcesses::SandboxReader sandbox,
                              duruzivoza::PackageExecutables packages) {
    return [installed = std::move(installed), sandbox = std::move(sandbox), packages = std::move(packages)](
               const std::filesystem::path& bundle, const std::vector<RunningProcess>& table) {
        if (installed) {
            for (const auto& application : installed->applications) {
                if (application.entry == bundle) {
                    return duruzivoza::LinuxApplicationProcesses::of(application, table, sandbox, packages,
                                                                     installed->applications);
                }
            }
        }
        // An AppImage no entry names: what runs from its mount is its own.
        if (bundle.extension() != ".desktop" && duruzivoza::LinuxApplication::isAppImage(bundle)) {
            return duruzivoza::LinuxApplicationProcesses::of(duruzivoza::LinuxApplication::fromAppImage(bundle), table,
                                                             sandbox);
        }
        return duruzivoza::RunningPrograms::processes(bundle, table);
    };
}

std::string ApplicationQuitter::displayName(const std::filesystem::path& bundle) {
    auto text = bundle.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') {
        text.pop_back();
    }
    const std::filesystem::path file(text);
    if (file.extension() == ".desktop") {
        if (auto entry = duruzivoza::ApplicationDesktopEntry::read(file)) {
            if (auto name = entry->localeString("Name", duruzivoza::Localization::localeIdentifier());
                name && !name->empty()) {
                return *name;
            }
        }
    }
    if (duruzivoza::LinuxApplication::isAppImage(file)) {
        return duruzivoza::LinuxApplication::appImageName(file.filename().string()).name;
    }
    return file.stem().string();
}

std::vector<RunningProcess> ApplicationQuitter::members(const std::filesystem::path& bundle,
                                                        const std::vector<RunningProcess>& table) const {
    auto found = seams_.members(bundle, table);
    std::erase_if(found, [&](const RunningProcess& process) { return process.pid == seams_.ownPID; });
    return found;
}

std::optional<std::vector<RunningProcess>> ApplicationQuitter::processes(const std::filesystem::path& bundle) const {
    auto table = seams_.readProcesses();
    if (!table) {
        return std::nullopt;
    }
    return members(bundle, *table);
}

bool ApplicationQuitter::canAskToClose(const std::filesystem::path& bundle) const {
    const auto table = seams_.readProcesses();
    if (!table) {
        return false;
    }
    const auto own = members(bundle, *table);
    if (own.empty()) {
        return true; // nothing runs: there is nothing to end either
    }
    const auto display = seams_.display ? seams_.display() : std::nullopt;
    if (!display) {
        return false;
    }
    std::set<std::int32_t> pids;
    for (const auto& process : own) {
        pids.insert(process.pid);
    }
    const auto windows = display->askableWindows();
    return std::any_of(windows.begin(), windows.end(),
                       [&](const duruzivoza::X11Windows::Window& window) { return pids.contains(window.pid); });
}

ApplicationQuitter::Outcome ApplicationQuitter::quit(const std::filesystem::path& bundle, bool force,
                                                     std::stop_token stop) const {
    const auto name = displayName(bundle);
    // What is asked to quit (or, forced, ended) first and then waited for:
    // the application's processes that own a window that can be asked to
    // close.
    std::vector<RunningProcess> applications;
    if (auto table = seams_.readProcesses()) {
        if (auto own = members(bundle, *table); !own.empty()) {
            if (const auto display = seams_.display ? seams_.display() : std::nullopt) {
                std::set<std::int32_t> pids;
                for (const auto& process : own) {
                    pids.insert(process.pid);
                }
                std::set<std::int32_t> owners;
                for (const auto& window : display->askableWindows()) {
                    if (!pids.contains(window.pid)) {
                        continue;
                    }
                    owners.insert(window.pid);
                    // Asked, never ended: the application may ask about
                    // unsaved work, and the wait below leaves it that time.
                    if (!force) {
                        display->askToClose(window.id);
                    }
                }
                std::copy_if(own.begin(), own.end(), std::back_inserter(applications),
                             [&](const RunningProcess& process) { return owners.contains(process.pid); });
            }
        }
    }
    for (const auto& application : applications) {
        // Refusals are left to the process step, which reports them.
        if (!application.canSignal || !force) {
            continue;
        }
        try {
            (force ? seams_.forceTerminate : seams_.terminate)(application.pid, application.startTime);
        } catch (const std::exception&) {
            // Answers are ignored: the wait decides.
        }
    }
    const auto deadline = seams_.now() + (force ? forcedApplicationWait : applicationWait);
    while (!applications.empty()) {
        // Read afresh: one that exited but was not reaped yet is no longer
        // the application's.
        if (auto table = seams_.readProcesses()) {
            const auto running = members(bundle, *table);
            std::erase_if(applications, [&](const RunningProcess& process) { return isGone(process, running); });
        }
        if (applications.empty()) {
            break;
        }
        if (seams_.now() >= deadline || !seams_.sleep(pollInterval, stop)) {
            return Outcome::stillRunning(name);
        }
    }
    return endHelpers(bundle, force, stop);
}

ApplicationQuitter::Outcome ApplicationQuitter::endHelpers(const std::filesystem::path& bundle, bool force,
                                                           std::stop_token stop) const {
    const auto name = displayName(bundle);
    auto found = processes(bundle);
    if (!found) {
        return Outcome::stillRunning(name);
    }
    for (const auto& process : *found) {
        if (!process.canSignal) {
            return Outcome::notPermitted(process.name);
        }
    }
    for (const auto& process : *found) {
        try {
            (force ? seams_.forceTerminate : seams_.terminate)(process.pid, process.startTime);
        } catch (const duruzivoza::MemoryCleanerError& error) {
            if (!isReplaced(error)) {
                duruzivoza::CleanerLog::app().error("could not end %{public}d: %{public}s",
                                                    {std::to_string(process.pid), error.description()});
            }
        } catch (const std::exception& error) {
            duruzivoza::CleanerLog::app().error("could not end %{public}d: %{public}s",
                                                {std::to_string(process.pid), duruzivoza::describe(error)});
        }
    }
    const auto deadline = seams_.now() + processWait;
    while (true) {
        auto remaining = processes(bundle);
        if (!remaining) {
            return Outcome::stillRunning(name);
        }
        if (remaining->empty()) {
            return Outcome::quit();
        }
        if (seams_.now() >= deadline || !seams_.sleep(pollInterval, stop)) {
            return Outcome::stillRunning(remaining->front().name);
        }
    }
}

} // namespace deruzev
