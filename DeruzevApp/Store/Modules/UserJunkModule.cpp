#include "Measurement/MountedVolumes.h"
#include "Model/ModuleIdentity.h"
#include "Modules/UserJunk/UserJunkCleaner.h"
#include "Services/LinuxApplications/XdgLocations.h"
#include "Store/Modules/ModuleDescriptions.h"
#include "Store/Settings/Preferences.h"

#include <unistd.h>

namespace deruzev::ModuleDescriptions {

ModuleDescription userJunk() {
    return {
        ScanModule::userJunk,
        duruzivoza::ModuleIdentities::userJunk.id,
        duruzivoza::ModuleIdentities::userJunk.titleKey,
        "trash",
        {
            {"junk.group.notes", "info.circle"},
            {"junk.group.trash", "trash"},
            {"junk.group.backups", "iphone.gen3"},
            {"junk.group.firmware", "arrow.down.app"},
            {"junk.group.mail", "envelope"},
            {"junk.group.downloads", "arrow.down.circle"},
            {"junk.group.installers", "shippingbox.and.arrow.backward"},
        },
        [](const ModuleSettings& settings,
           const Preferences& preferences) -> std::shared_ptr<const duruzivoza::Cleaner> {
            // Installers and stale downloads live in the personal Downloads
            // folder: looked at only with the user's consent.
            const auto home = settings.home();
            const duruzivoza::XdgLocations xdg(home, settings.systemRoot, settings.environment());
            duruzivoza::UserJunkSeams seams;
            seams.volumeOf = duruzivoza::LocationMeasurer::volumesReadOnce(settings.volumes);
            seams.programFolders = settings.programFolders();
            return std::make_shared<duruzivoza::UserJunkCleaner>(
                home,
                preferences.scansProtectedFolders() ? duruzivoza::UserJunkSections::all()
                                                    : duruzivoza::UserJunkSections::default_(),
                duruzivoza::TrashInventory(
                    home, static_cast<std::uint32_t>(::getuid()), xdg.dataHome(),
                    [volumes = settings.volumes] { return duruzivoza::MountedVolumes::listed(volumes); }),
                std::nullopt, nullptr, nullptr, std::move(seams));
        },
    };
}

} // namespace deruzev::ModuleDescriptions
