#pragma once

#include "Model/RunningProcess.h"
#include "Modules/Memory/DesktopEntries.h"
#include "Modules/Memory/MemoryHolder.h"
#include "Services/LinuxApplications/LinuxApplicationProcesses.h"
#include "Services/LinuxApplications/LinuxApplications.h"
#include "Services/Processes/ProcessList.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace duruzivoza {

// Groups a process-table snapshot into memory holders.
//
// A process inside an application bundle belongs to the outermost bundle; a
// system XPC service joins the application that is responsible for it, and a
// process outside any bundle that is responsible for an application's
// processes joins that application. On this system an installed application
// is a desktop entry: a process that is one of its instances (its program,
// its folder or AppImage, its Flatpak or snap sandbox) belongs to the holder
// whose bundle path is that desktop entry and whose name is the entry's (a
// package's application also by the package's own programs it runs). In
// addition a process without a bundle whose executable is the same file as
// its parent's joins the parent (the helper processes of browsers and
// similar programs all run the main executable); the outermost such process
// leads the holder, which takes the name its desktop entry gives that
// program, else the executable's file name. Any other process is a holder of
// its own.
class MemoryHolders {
public:
    // The installed application a process is an instance of.
    struct HolderApplication {
        // Its desktop entry: the holder's bundle path.
        std::string entry;
        std::string name;
        // The container engine's desktop application.
        bool isContainerApplication = false;
    };
    using ApplicationsOf =
        std::function<std::vector<std::optional<HolderApplication>>(const std::vector<RunningProcess>&)>;

    // What grouping reads beyond the snapshot (the live ones:
    // Live::memoryHolderFacts()). Left empty: the file behind /proc/<pid>/exe,
    // no desktop entries' names (a group keeps its program's name), and no
    // installed applications.
    struct ExecutableFacts {
        std::function<std::optional<FileID>(const RunningProcess&)> file;
        std::function<std::optional<std::string>(const FileID&)> applicationName;
        // For each process of a snapshot, the application it belongs to.
        ApplicationsOf applications;
    };

    // The applications of an index, matched through the sandbox reader and
    // the files of their packages.
    static ApplicationsOf applicationsOf(std::shared_ptr<const LinuxApplications> installed,
                                         LinuxApplicationProcesses::SandboxReader sandbox,
                                         PackageExecutables packages = {});

    // The container engine's desktop application: desktop id
    // "docker-desktop", or an identifier of its maker ("com.docker.…").
    static bool isContainerApplication(const LinuxApplication& application);
    // A process of the container engine: its daemon ("dockerd",
    // "containerd"), the desktop application's backend, or a virtual machine
    // ("qemu-system-…") that backend started.
    static bool runsContainerEngine(const RunningProcess& process, const RunningProcess* parent);

    // Every process in exactly one holder; holders in the order their first
    // member occurs in the input, members in input order.
    static std::vector<MemoryHolder> group(const std::vector<RunningProcess>& processes, ExecutableFacts facts = {});

    // The `limit` holders with the largest footprint, largest first (equal
    // footprints keep grouping order), leaving out holders without any
    // measured footprint and the holder that contains `excludedPID`. Members
    // that carry a bound instead of their footprint (a snapshot's processes)
    // have their private memory read through `privateMemory`, but only in the
    // holders that could still be among the heaviest: every footprint of the
    // answer is a read one. Without a reader such a member stays unread and
    // counts nothing.
    static std::vector<MemoryHolder> heaviest(const std::vector<RunningProcess>& processes, std::int32_t excludedPID,
                                              int limit, ExecutableFacts facts = {},
                                              ProcessList::PrivateMemoryReader privateMemory = {});
};

} // namespace duruzivoza
