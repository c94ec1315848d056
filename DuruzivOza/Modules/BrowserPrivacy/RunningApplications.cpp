#include "Modules/BrowserPrivacy/RunningApplications.h"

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
    bool incomplete = std::any_of(snapshot.begin(), snapshot.end(), [](const RunningProcess& process) {
        return counts(process) && process.executableUnreadable;
    });
    return incomplete ? RunningStatus::unknown() : RunningStatus::notRunning();
}

} // namespace duruzivoza
