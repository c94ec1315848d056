#include "Services/StartupReaders/OtherPlatform/LaunchdCatalogue.h"

namespace duruzivoza::LaunchdCatalogue {

const StartupCatalogue::OwnJobs& ownJobs() {
    static const StartupCatalogue::OwnJobs jobs{
        {"com.apple.Dock.agent", "com.apple.Finder", "com.apple.dock.extra", "com.apple.loginwindow",
         "com.apple.SystemUIServer.agent", "com.apple.controlcenter", "com.apple.notificationcenterui.agent",
         "com.apple.tccd", "com.apple.securityd", "com.apple.trustd", "com.apple.opendirectoryd",
         "com.apple.WindowServer", "com.apple.coreservicesd", "com.apple.mds", "com.apple.cfprefsd.xpc.agent",
         "com.apple.UserEventAgent-Aqua"},
        "com.apple"};
    return jobs;
}

std::vector<StartupInventory::Directory> jobFolders(const std::filesystem::path& homeDirectory,
                                                    const std::filesystem::path& systemRoot) {
    return {{homeDirectory / "Library/LaunchAgents", StartupScope::user},
            {systemRoot / "Library/LaunchAgents", StartupScope::user},
            {systemRoot / "Library/LaunchDaemons", StartupScope::system}};
}

} // namespace duruzivoza::LaunchdCatalogue
