#pragma once

#include "Model/RunningProcess.h"
#include "Model/RunningStatus.h"
#include "Services/Processes/ProcessList.h"

#include <string_view>
#include <vector>

namespace duruzivoza {

// Whether an application bundle is running: some process of the current user
// has its executable inside it (or, for a program that is not a bundle, is
// that file). Another user's processes are passed over. Plain text
// comparison; no symbolic link is resolved.
class RunningApplications {
public:
    explicit RunningApplications(ProcessList processes) : processes_(std::move(processes)) {}

    // True as soon as one executable path starts with the bundle path and "/";
    // false otherwise, and false when the process table cannot be read. Only
    // the executable path of each process is read.
    bool isRunning(std::string_view bundlePath) const;
    static bool isRunning(std::string_view bundlePath, const std::vector<RunningProcess>& snapshot);

    // The answer for a check that must not let a running application slip
    // through: running (with the process's name), unknown when the table
    // cannot be read or, with nothing found, a process of the user whose
    // executable could not be read carries the program's name (the bundle's
    // or folder's last component, as the kernel shortens it); notRunning
    // otherwise.
    RunningStatus status(std::string_view bundlePath) const;
    static RunningStatus status(std::string_view bundlePath, const std::vector<RunningProcess>& snapshot);

private:
    ProcessList processes_;
};

} // namespace duruzivoza
