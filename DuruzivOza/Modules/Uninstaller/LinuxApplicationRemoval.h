#pragma once

#include "Model/PreconditionEvaluator.h"
#include "Model/RemovalCommand.h"
#include "Model/RunningStatus.h"
#include "Services/Commands/CommandRunning.h"
#include "Services/LinuxApplications/DebianPackageDatabase.h"
#include "Services/LinuxApplications/LinuxApplication.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace duruzivoza {

// How an installed application of this system is removed, by its kind: the
// AppImage or the user-local folder goes to the Trash; a Flatpak, a snap and a
// package are removed by their own package manager, each one program run
// with an absolute executable and its arguments (never a shell).
namespace LinuxApplicationRemoval {

// What the bundle row does.
enum class Route {
    trash,      // the AppImage file or the application's folder (`location`)
    call,       // one command (flatpak, snap, dpkg)
    notOffered, // nothing says how it was installed
};

Route route(const LinuxApplication& application);

// flatpak uninstall --user|--system --noninteractive <id>; snap remove <name>;
// dpkg --remove -- <name>, through pkexec unless already root. Absent for
// the other kinds, and for a package whose name is not a Debian package
// name. `packageRemover` is the installation's own program for that removal
// (named by its polkit action "…remove-package"): when given, pkexec runs it
// with the package name instead of dpkg.
//
// dpkg removes the one package it is given and refuses (leaving everything
// installed) while another installed package depends on it: unlike the
// package manager's removal, it can never take a dependent along, even one
// installed after the scan.
std::optional<RemovalCommand> command(const LinuxApplication& application, bool runsAsRoot,
                                      const std::optional<std::filesystem::path>& packageRemover = std::nullopt);

// Debian's rule for a package name: at least two characters, lower-case
// letters, digits, "+", "-" and ".", the first a letter or a digit. A name
// that passes can never be read as an option by the package tools.
bool isPackageName(std::string_view name);

// The simulation asked before a package row is offered, and again right
// before it is removed: apt-get --simulate remove -- <name>. Absent for a
// name that is not a package name.
std::optional<RemovalCommand> simulation(const std::string& packageName);

// The packages a simulated removal ("Remv <name> [<version>]" lines of
// apt-get --simulate) would remove, architecture suffixes dropped, in order.
std::vector<std::string> removedPackages(std::string_view simulationOutput);

// The packages removing `packageName` would remove now, by the simulation;
// absent when the name is not a package name or the simulation cannot be run
// or fails.
std::optional<std::vector<std::string>> packagesRemovedWith(const CommandRunning& commands,
                                                            const std::string& packageName);

// What keeps an installed package from being removed, in this order: it is
// on hold (dpkg's removal does not honour a hold), essential, protected, of
// priority required or important; removable when nothing does, notInstalled
// for no package.
PackageStanding standing(const std::optional<DebianPackage>& package);

// The standing of the package named, read now from the status file of the
// package database under `systemRoot`; absent when that cannot be read.
std::optional<PackageStanding> packageStanding(const std::filesystem::path& systemRoot, const std::string& packageName);

// Whether a process of the current user is an instance of the Flatpak or
// snap, read from `/proc/<pid>/cgroup` ("app-flatpak-<id>-…" and
// "snap.<name>.…" scopes) and `/proc/<pid>/root/.flatpak-info`; another
// user's processes are passed over. Unknown when the table cannot be listed.
RunningStatus sandboxStatus(const LinuxApplication& application, const std::filesystem::path& procRoot,
                            unsigned userID);

} // namespace LinuxApplicationRemoval

} // namespace duruzivoza
