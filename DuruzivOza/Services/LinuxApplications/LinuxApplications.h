#pragma once

#include "Services/LinuxApplications/DebianPackageDatabase.h"
#include "Services/LinuxApplications/LinuxApplication.h"
#include "Services/LinuxApplications/XdgLocations.h"

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace duruzivoza {

class ApplicationDesktopEntry;

// The installed applications of one user: the shown desktop entries of type
// Application in $XDG_DATA_HOME/applications and each data folder's
// "applications" (the user's copy of a desktop id shadowing the system's).
// Every module that asks about applications on this system reads this one list.
struct LinuxApplications {
    // In precedence order of their data folders, then by desktop id.
    std::vector<LinuxApplication> applications{};
    // Shown entries of a desktop id an earlier folder already gave: another
    // installation of the same application (a Flatpak of the user and of the
    // system).
    std::vector<LinuxApplication> shadowed{};
    // "applications" folders that exist but could not be listed.
    std::vector<std::filesystem::path> refusedDirectories{};

    bool isComplete() const { return refusedDirectories.empty(); }

    // Reads every data folder's desktop entries; `packages` tells which belong
    // to a Debian package (read once by the caller). Checks the stop token
    // between entries.
    static LinuxApplications scan(const XdgLocations& locations, const DebianPackageDatabase& packages,
                                  std::stop_token stopToken = {});

    // The application one desktop entry describes (its kind, program and
    // identifier), or absent when the entry is no shown application: hidden,
    // nameless, one whose TryExec program is found nowhere, or a user's own
    // entry (in $XDG_DATA_HOME/applications) whose Exec program is found
    // nowhere (an absolute path that is no executable, a name on no program
    // folder; a D-Bus activated entry is started without its Exec): a broken
    // launcher, which the maintenance task clears.
    static std::optional<LinuxApplication> read(const ApplicationDesktopEntry& entry, const std::filesystem::path& file,
                                                std::string desktopID, const XdgLocations& locations,
                                                const DebianPackageDatabase& packages);

    // The desktop id of an entry below an "applications" folder: its path
    // below the folder with "/" turned into "-" and ".desktop" removed.
    static std::string desktopID(const std::filesystem::path& relative);

    // The first application whose identifiers claim `identifier`.
    const LinuxApplication* claimant(std::string_view identifier) const;
    // The application at a desktop entry, or whose AppImage or folder is `path`.
    const LinuxApplication* application(const std::filesystem::path& path) const;
    // The other installations (applications and shadowed entries) with the
    // same identifier as `application`, other than itself.
    std::vector<LinuxApplication> elsewhere(const LinuxApplication& application) const;
};

} // namespace duruzivoza
