#include "Services/RunningApplications/RunningApplications.h"

#include <algorithm>

namespace duruzivoza {
namespace {

std::string bundlePrefix(std::string_view bundlePath) {
    std::string prefix(bundlePath);
    if (!prefix.ends_with('/')) {
        prefix += '/';
    }
    return prefix;
}

// The executable lies inside the bundle, or is the program file itself (an
// installed program that is not a bundle).
bool runsFrom(std::string_view executable, std::string_view bundlePath, const std::string& prefix) {
    return !executable.empty() && (executable.starts_with(prefix) || executable == bundlePath);
}

// Only the current user's processes take part in a running check.
bool counts(const RunningProcess& process) { return !process.ownedByAnotherUser; }

// The name the program at the path runs under: "Foo" for "/Applications/Foo.app",
// "chromium" for "/usr/lib/chromium". The kernel keeps 15 bytes of a name.
std::string programName(std::string_view bundlePath) {
    while (bundlePath.ends_with('/')) {
        bundlePath.remove_suffix(1);
    }
    auto slash = bundlePath.rfind('/');
    std::string_view name = slash == std::string_view::npos ? bundlePath : bundlePath.substr(slash + 1);
    if (name.ends_with(".app")) {
        name.remove_suffix(4);
    }
    return std::string(name.substr(0, 15));
}

// A process of the user whose executable could not be read (one that made
// itself undumpable, an agent holding keys) is judged by its name: only one
// that may be the program leaves the answer open.
bool mayBeTheProgram(const RunningProcess& process, const std::string& name) {
    return process.executableUnreadable && (name.empty() || process.name.substr(0, 15) == name);
}

} // namespace

bool RunningApplications::isRunning(std::string_view bundlePath) const {
    std::vector<ProcessRecord> table;
    try {
        table = processes_.processTable();
    } catch (const ProcessListError&) {
        return false;
    }
    const std::string prefix = bundlePrefix(bundlePath);
    return std::any_of(table.begin(), table.end(), [&](const ProcessRecord& record) {
        return record.pid > 0 && runsFrom(processes_.resolvePath(record.pid), bundlePath, prefix) &&
               !processes_.isOwnedByAnotherUser(record.pid);
    });
}

bool RunningApplications::isRunning(std::string_view bundlePath, const std::vector<RunningProcess>& snapshot) {
    const std::string prefix = bundlePrefix(bundlePath);
    return std::any_of(snapshot.begin(), snapshot.end(), [&](const RunningProcess& process) {
        return counts(process) && runsFrom(process.path, bundlePath, prefix);
    });
}

RunningStatus RunningApplications::status(std::string_view bundlePath) const {
    try {
        return status(bundlePath, processes_.snapshot());
    } catch (const ProcessListError&) {
        return RunningStatus::unknown();
    }
}

RunningStatus RunningApplications::status(std::string_view bundlePath, const std::vector<RunningProcess>& snapshot) {
    const std::string prefix = bundlePrefix(bundlePath);
    auto found = std::find_if(snapshot.begin(), snapshot.end(), [&](const RunningProcess& process) {
        return counts(process) && runsFrom(process.path, bundlePath, prefix);
    });
    if (found != snapshot.end()) {
        return RunningStatus::running(found->name);
    }
    const std::string name = programName(bundlePath);
    bool incomplete = std::any_of(snapshot.begin(), snapshot.end(), [&](const RunningProcess& process) {
        return counts(process) && mayBeTheProgram(process, name);
    });
    return incomplete ? RunningStatus::unknown() : RunningStatus::notRunning();
}

} // namespace duruzivoza
