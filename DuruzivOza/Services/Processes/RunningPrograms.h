#pragma once

#include "Model/RunningProcess.h"
#include "Model/RunningStatus.h"
#include "Services/Processes/ProcessList.h"

#include <filesystem>
#include <optional>
#include <vector>

namespace duruzivoza {

// Which processes run a program from inside a folder (an application bundle,
// a tool's installation folder). Both the folder and each executable path are
// compared with symbolic links resolved, so a program started through a link
// into the folder counts.
class RunningPrograms {
public:
    // The path with symbolic links resolved (as far as it exists) and "."
    // and ".." removed, without a trailing "/".
    static std::string resolvedText(const std::filesystem::path& path);

    explicit RunningPrograms(ProcessList processes) : processes_(std::move(processes)) {}

    // The current user's processes whose executable path equals the folder or
    // lies below it, in table order (another user's processes are passed over); absent when the process table cannot be
    // read. A process whose executable could not be read is never part of the list: a check that must not miss one asks
    // status() instead.
    std::optional<std::vector<RunningProcess>> processes(const std::filesystem::path& folder) const;
    // The same question over a snapshot the caller already holds.
    static std::vector<RunningProcess> processes(const std::filesystem::path& folder,
                                                 const std::vector<RunningProcess>& snapshot);

    // running (with the first process's name) when something runs from the
    // folder; unknown when the table cannot be read or, with nothing found,
    // some process of the current user has an unreadable executable and might
    // run from the folder; notRunning only when every such process was checked.
    // For a program file rather than a folder, a process whose executable
    // cannot be read (a process that made itself undumpable, as a session's
    // key agent does) might run it only when its command name is the
    // program's file name, as the kernel keeps it (cut to 15 bytes), or that
    // of the file a link leads to.
    RunningStatus status(const std::filesystem::path& folder) const;
    static RunningStatus status(const std::filesystem::path& folder, const std::vector<RunningProcess>& snapshot);

    // True unless status() is notRunning: an unreadable table or process
    // counts as the folder being in use.
    bool isRunning(const std::filesystem::path& folder) const;

    // Whether a process whose executable could not be read might run from the
    // folder or program file.
    static bool mightRun(const RunningProcess& process, const std::filesystem::path& folder);

private:
    ProcessList processes_;
};

} // namespace duruzivoza
