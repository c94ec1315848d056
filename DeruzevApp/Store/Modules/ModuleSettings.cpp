#include "Store/Modules/ModuleSettings.h"

#include "Services/LinuxApplications/XdgLocations.h"

namespace deruzev {

duruzivoza::ProgramFolders ModuleSettings::programFolders() const {
    const auto folder = home();
    const duruzivoza::XdgLocations xdg(folder, systemRoot, environment());
    return duruzivoza::ProgramFolders(
        duruzivoza::ProgramFolders::ofUser(folder, xdg.dataHome(), xdg.configHome(), xdg.stateHome(), xdg.cacheHome()));
}

} // namespace deruzev
