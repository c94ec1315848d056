#include "Store/Modules/ModuleDescriptions.h"

#include <stdexcept>

namespace deruzev::ModuleDescriptions {

const std::vector<ModuleDescription>& all() {
    // In the order of ScanModule: the scan's order.
    static const std::vector<ModuleDescription> descriptions{
        cache(),       userJunk(), aiResidue(), projectArtifacts(), docker(), largeAndDuplicate(), browserPrivacy(),
        uninstaller(), startup(),  security(),  diskMap(),          memory(), devServers(),        aiPermissions(),
    };
    return descriptions;
}

const ModuleDescription& of(ScanModule module) {
    for (const auto& description : all()) {
        if (description.module == module) {
            return description;
        }
    }
    throw std::out_of_range("a scan module without a description");
}

} // namespace deruzev::ModuleDescriptions
