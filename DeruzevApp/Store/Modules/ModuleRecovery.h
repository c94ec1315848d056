#pragma once

#include "Modules/Docker/DockerDesktop.h"
#include "Services/LinuxApplications/XdgLocations.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace deruzev {

// The one recovery an unavailable module offers: starting the container
// engine's desktop application.
struct ModuleRecovery {
    std::string title;
    std::function<void()> perform;

    // The desktop entry that starts the engine's application.
    static constexpr const char* desktopEntryName = "docker-desktop.desktop";

    // A recovery for the "docker" module when the application is installed
    // (`applicationEntry` is its desktop entry); none otherwise.
    static std::optional<ModuleRecovery> offer(std::string_view moduleID,
                                               const std::optional<std::filesystem::path>& applicationEntry);

    // The engine's desktop entry in the XDG application folders
    // ($XDG_DATA_HOME, then $XDG_DATA_DIRS), the first that exists.
    static std::optional<std::filesystem::path> installedApplication();
    // The same in the application folders of given locations (the user's
    // data folder, the data folders and the Flatpak and snap exports), the
    // first that `exists` finds.
    static std::optional<std::filesystem::path>
    installedApplication(const duruzivoza::XdgLocations& locations,
                         const duruzivoza::DockerDesktop::ExistenceTest& exists);

    // The program and arguments of a desktop entry's Exec line, field codes
    // (%f, %U …) dropped and "%%" kept as "%"; none when the entry has no
    // usable Exec line. Quoting follows the desktop entry rules; nothing is
    // handed to a shell.
    static std::optional<std::vector<std::string>> command(const std::filesystem::path& desktopEntry);

    // Starts a command detached, without a shell: a program named without a
    // folder is looked for on PATH first. False when it was not found or did
    // not start.
    static bool start(const std::vector<std::string>& arguments);
};

} // namespace deruzev
