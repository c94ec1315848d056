#pragma once

#include "Access/AccessProbe.h"
#include "Modules/DevServers/DevServerCleaner.h"
#include "Modules/DiskMap/DiskMapWalk.h"
#include "Modules/Docker/DockerClientParts.h"
#include "Modules/Memory/MemoryHolders.h"
#include "Modules/Memory/PrivilegedHelper.h"
#include "Modules/Memory/ProcessTerminator.h"
#include "Removal/RemovalCallRunner.h"
#include "Removal/RemovalLog.h"
#include "Removal/RemovalRunner.h"
#include "Removal/Remover.h"
#include "Removal/TrashRoute.h"
#include "Services/Commands/CommandRunning.h"
#include "Services/LinuxApplications/LinuxApplications.h"
#include "Services/LinuxApplications/PackageExecutables.h"
#include "Services/LiveReadings/LiveReadingProbe.h"
#include "Services/Processes/ProcessList.h"
#include "Services/StartupReaders/LinuxStartupSources.h"
#include "Services/StartupReaders/StartupSwitching.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// The engine's live wiring, in one place. The layers below take every reader,
// runner and actor through their constructors; the application asks these
// functions for the real ones. Tests build their own parts instead.
namespace duruzivoza {
struct LinuxApplicationSource;
class SecurityCleaner;
} // namespace duruzivoza

namespace duruzivoza::Live {

// Programs started without a shell (one shared runner).
std::shared_ptr<const CommandRunning> commandRunner();

// The container engine as found afresh for every connection (the current
// home folder and process environment), over its Unix socket, the socket
// file held open while the connection lives.
RemovalCallRunner::DockerConnectionSource containerEngine();
// The container engine's client of this machine: the resolver over the
// current home folder and process environment, made afresh for each reading;
// clients over this system's Unix sockets with the standard time-out; the
// host's total memory from /proc/meminfo. The container-engine module and
// the engine's memory reading take it.
DockerClientParts dockerClientParts();
// A transport over the Unix socket at a path, with a time-out in seconds.
std::shared_ptr<const DockerTransport> socketTransport(const std::string& socketPath, double timeout);
// A transport whose every connection goes to the held socket file.
std::shared_ptr<const DockerTransport> heldSocketTransport(std::shared_ptr<const HeldSocketFile> socket,
                                                           double timeout);

// The remover's parts: the live readers and clock, the desktop Trash and the
// permanent deletion over the real file system.
RemoverParts removerParts();

// A run's parts: the live remover and file readers, the process table for
// what runs from a folder, which applications run and whether a package's
// files run, and the package manager's simulation of a package's removal.
RemovalRunnerParts removalRunnerParts();

// The user's removal log in $XDG_DATA_HOME/com.zelbrantovik.deruzev/removals,
// its days named in the process's day zone and stamped by the system clock;
// the same object for the whole process.
const std::shared_ptr<RemovalLog>& removalLog();

// Programs and container-engine calls of a removal, run for real.
std::shared_ptr<const RemovalCallRunner> removalCalls();

// The route of an item moved to the Trash on its own route (an application
// bundle): the desktop Trash.
TrashRoute trashRoute();

// The startup items of this Linux session: autostart entries, systemd units
// and timers of the user's home and of the machine, the places taken from
// this process's environment (XDG_CONFIG_HOME, XDG_CONFIG_DIRS...).
LinuxStartupSources linuxStartupSources();

// The switch of those items: autostart overrides in the user's folder,
// "systemctl --user" for the session's units and "pkexec systemctl" (or
// systemctl itself for root) for the machine's services, each followed by
// up to `settleAttempts` readings of the real state.
std::shared_ptr<const StartupSwitching> startupSwitch(int settleAttempts, std::chrono::duration<double> settleInterval);
// The installed applications of this system for the uninstaller: the desktop
// entries of the user's data folders (from the given environment and home
// folder) under the real root, the package manager run through the shared
// runner, pkexec unless already root (with the installation's own removal
// program where it has one, see administratorProgram()).
LinuxApplicationSource linuxApplications(const std::filesystem::path& home,
                                         const std::map<std::string, std::string>& environment);

// The security audit of this Linux session: the protections of this system
// under `systemRoot`; its applications are the installed applications of the
// user's data folders (from the given environment and home folder), read for
// provenance and for programs another user could change; persistence comes
// from the session's startup items; the malware scanner is asked through
// `runner` (the shared runner when null).
std::shared_ptr<const SecurityCleaner> securityAudit(const std::filesystem::path& home,
                                                     const std::map<std::string, std::string>& environment,
                                                     const std::filesystem::path& systemRoot = "/",
                                                     std::shared_ptr<const CommandRunning> runner = nullptr);

// The installed applications of this user (the desktop entries of the data
// folders of this process's home folder and environment, under the real
// root), shared by everyone who asks within `maxAge` of the last reading.
// Which package owns each is read from the package database, which is read
// again only once dpkg changed it: a package's processes are those that run
// its files.
std::shared_ptr<const LinuxApplications> installedApplications(std::chrono::seconds maxAge = std::chrono::seconds(30));

// Which Debian package's own files the processes under /proc run, by the
// file lists under the real root; one shared reader whose lists are read
// again once dpkg changed them.
PackageExecutables packageExecutables();

// Whether something of a Debian package runs, for the check right before it
// is removed: one reading of `processes`, judged by `files`
// (PackageExecutables::status); unknown when the table cannot be read.
std::function<RunningStatus(const std::string& package)> packageStatus(ProcessList processes, PackageExecutables files);

// What memory holders are grouped by: the installed applications above, the
// sandboxes of the processes under /proc, the files of their packages and the
// names of the desktop entries of the user's and the system's data folders.
MemoryHolders::ExecutableFacts memoryHolderFacts();

// This system's process table under /proc, asking the running kernel what
// the files do not say (signal permission, clock and page units).
ProcessList processList();

// Ends the processes the user was shown: pidfd signals over the process
// table above, this process's pid and real user.
std::shared_ptr<const ProcessTerminator> processTerminator();
// Its polite end and its end at once, as functions of a pid and the start
// time it was shown with.
std::function<void(std::int32_t pid, std::uint64_t startTime)> terminating();
std::function<void(std::int32_t pid, std::uint64_t startTime)> forceTerminating();

// The privileged helper's client over this system's Unix sockets, its
// programs run through the shared runner.
std::shared_ptr<PrivilegedHelper> privilegedHelper();

// This system's mount table (the mountinfo text of this process), read at
// each call; absent when it cannot be read.
std::function<std::optional<std::string>()> mountTable();

// The live readings' sources: /proc and /sys, the volume holding this user's
// home folder. Built once.
LiveReadingProbe readingProbe();

// One development-server scan's readers: the process table, launches and
// private memory under /proc, the listening sockets and the adoption test,
// each reading its tables afresh for this scan, and the owner of /proc/<pid>
// compared with this process's user.
DevServerCleaner::Readers devServerReaders();

// The access probe over the real file system, for this process's real user.
AccessProbe accessProbe();

// What the disk map's walks read through: the real file system with its
// clone answers, this system's mount table and its automount test.
DiskMapWalk::Parts diskMapWalkParts();

// One of the programs the installation's polkit actions name
// ("libexec/deruzev/…" below this program's prefix), when this program is
// installed where only root can change it and the program is there, root's
// alone; absent otherwise (a build folder, a copy in a home folder).
std::optional<std::filesystem::path> administratorProgram(std::string_view relativePath);

} // namespace duruzivoza::Live
