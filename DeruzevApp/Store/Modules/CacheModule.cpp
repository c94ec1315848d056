#include "Model/ModuleIdentity.h"
#include "Modules/BrowserPrivacy/LinuxBrowserPlaces.h"
#include "Modules/Cache/CacheCleaner.h"
#include "Platform/UserFolders.h"
#include "Services/LinuxApplications/XdgLocations.h"
#include "Store/Modules/ModuleDescriptions.h"
#include "Store/Settings/Preferences.h"
#include "Support/Localization.h"

namespace deruzev::ModuleDescriptions {

ModuleDescription cache() {
    return {
        ScanModule::cache,
        duruzivoza::ModuleIdentities::cache.id,
        duruzivoza::ModuleIdentities::cache.titleKey,
        "internaldrive",
        {
            {"cache.group.xcode", "hammer"},
            {"cache.group.simulator", "iphone"},
            {"cache.group.package-managers", "shippingbox"},
            {"cache.group.system-caches", "gearshape"},
            {"cache.group.temporary", "clock.arrow.circlepath"},
            {"cache.group.notes", "info.circle"},
        },
        [](const ModuleSettings& settings,
           const Preferences& preferences) -> std::shared_ptr<const duruzivoza::Cleaner> {
            const auto& root = settings.systemRoot;
            const auto home = settings.home();
            const auto environment = settings.environment();
            const duruzivoza::XdgLocations xdg(home, root, environment);
            duruzivoza::CacheCleanerSeams seams;
            seams.environment = environment;
            seams.volumeOf = duruzivoza::LocationMeasurer::volumesReadOnce(settings.volumes);
            // The program's own folders, never offered.
            seams.applicationFolders = settings.programFolders().folders();
            // Notes speak only of places that are there.
            seams.notesOnlyWherePlacesExist = true;
            // Each program's cache in ~/.cache is a row of its own. A cache
            // folder named by the environment is not listed child by child:
            // it may name the settings or the documents.
            seams.cacheChildFolders = {home / ".cache"};
            // What other parts of the program clean up is named there, not
            // offered twice: the thumbnails (a maintenance task) and the
            // browsers' caches (the browser module).
            const auto thumbnails = duruzivoza::L("maintenance.quick_look.title");
            for (const auto& folder : seams.cacheChildFolders) {
                seams.handledElsewhere.push_back({folder / "thumbnails", thumbnails});
            }
            const auto browsers = duruzivoza::L(duruzivoza::ModuleIdentities::browserPrivacy.titleKey);
            for (const auto& folder : seams.cacheChildFolders) {
                const duruzivoza::LinuxBrowserPlaces::Folders places{xdg.configHome(), folder, xdg.dataHome(), root,
                                                                     home};
                for (const char* browser : {"chrome", "brave", "edge", "firefox"}) {
                    for (const auto& counterpart : duruzivoza::LinuxBrowserPlaces::counterparts(browser, places)) {
                        seams.handledElsewhere.push_back({counterpart.cacheDirectory, browsers});
                    }
                }
            }
            return std::make_shared<duruzivoza::CacheCleaner>(
                home, root, duruzivoza::UserFolders::temporaryFolders(environment, home, root),
                preferences.temporaryThresholds(), preferences.scansProtectedFolders(), nullptr, std::move(seams));
        },
    };
}

} // namespace deruzev::ModuleDescriptions
