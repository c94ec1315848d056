#include "Model/ModuleIdentity.h"
#include "Modules/LargeAndDuplicate/LargeAndDuplicateCleaner.h"
#include "Store/Modules/ModuleDescriptions.h"
#include "Store/Settings/Preferences.h"

namespace deruzev::ModuleDescriptions {

ModuleDescription largeAndDuplicate() {
    return {
        ScanModule::largeAndDuplicate,
        duruzivoza::ModuleIdentities::largeAndDuplicate.id,
        duruzivoza::ModuleIdentities::largeAndDuplicate.titleKey,
        "doc.on.doc",
        {
            {"large.group.duplicates", "doc.on.doc"},
            {"large.group.largest", "arrow.up.left.and.arrow.down.right"},
            {"large.group.old", "calendar.badge.clock"},
            {"large.group.virtual-disks", "externaldrive.badge.questionmark"},
            {"large.group.packages", "shippingbox"},
        },
        [](const ModuleSettings& settings,
           const Preferences& preferences) -> std::shared_ptr<const duruzivoza::Cleaner> {
            duruzivoza::LargeAndDuplicateCleaner::Parts parts;
            parts.mountTable = settings.volumes.mountInfo;
            parts.volumeOf = duruzivoza::LocationMeasurer::volumesReadOnce(settings.volumes);
            parts.programFolders = settings.programFolders();
            return std::make_shared<duruzivoza::LargeAndDuplicateCleaner>(
                settings.home(), duruzivoza::LargeFileThresholds::standard(), preferences.scansProtectedFolders(),
                nullptr, std::move(parts));
        },
    };
}

} // namespace deruzev::ModuleDescriptions
