#pragma once

#include <filesystem>
#include <vector>

namespace duruzivoza {

// What of the container engine is installed on this system, told without the
// engine, so that an engine that does not answer is known as stopped rather
// than missing: the native engine (its program or its systemd unit) and the
// desktop edition (its folder in the home folder or its desktop entry).
struct DockerInstallation {
    bool nativeEngine = false;
    bool desktopEdition = false;

    bool isInstalled() const { return nativeEngine || desktopEdition; }

    // The engine's programs, below the system root.
    static constexpr const char* programs[] = {"usr/bin/dockerd", "usr/sbin/dockerd"};
    // Its units, in each of the system's unit folders below the system root.
    static constexpr const char* units[] = {"docker.service", "docker.socket"};
    static constexpr const char* unitFolders[] = {"etc/systemd/system", "usr/local/lib/systemd/system",
                                                  "usr/lib/systemd/system", "lib/systemd/system"};
    // The desktop edition's folder in the home folder, and its desktop entry.
    static constexpr const char* desktopFolder = ".docker/desktop";
    static constexpr const char* desktopEntry = "docker-desktop.desktop";

    // Looks at those places (one lstat each; a link counts as what it is):
    // `applicationFolders` are the folders desktop entries lie in
    // ($XDG_DATA_HOME/applications and each data folder's "applications").
    static DockerInstallation find(const std::filesystem::path& home, const std::filesystem::path& systemRoot,
                                   const std::vector<std::filesystem::path>& applicationFolders);

    friend bool operator==(const DockerInstallation&, const DockerInstallation&) = default;
};

} // namespace duruzivoza
