/*
 * Probes fixed places with lstat and records two independent findings, one for the native engine
 * and one for the desktop edition. The first hit settles a finding: the `||` chains then skip the
 * remaining probes for it.
 */
#include "Modules/Docker/DockerInstallation.h"

#include <sys/stat.h>

namespace duruzivoza {
namespace {

bool somethingAt(const std::filesystem::path& path) {
    struct stat status {};
    // Any failure counts as absent, including a denied lookup; a dangling link counts as present.
    return ::lstat(path.c_str(), &status) == 0;
}

} // namespace

DockerInstallation DockerInstallation::find(const std::filesystem::path& home, const std::filesystem::path& systemRoot,
                                            const std::vector<std::filesystem::path>& applicationFolders) {
    DockerInstallation installation;
    for (const char* program : programs) {
        installation.nativeEngine = installation.nativeEngine || somethingAt(systemRoot / program);
    }
    for (const char* folder : unitFolders) {
        for (const char* unit : units) {
            // The constants must stay relative: joining an absolute path would discard
            // `systemRoot`.
            installation.nativeEngine = installation.nativeEngine || somethingAt(systemRoot / folder / unit);
        }
    }
    installation.desktopEdition = somethingAt(home / desktopFolder);
    for (const auto& folder : applicationFolders) {
        installation.desktopEdition = installation.desktopEdition || somethingAt(folder / desktopEntry);
    }
    return installation;
}

} // namespace duruzivoza
