#include "Store/Modules/CleanerModules.h"

#include "Store/Modules/ModuleDescriptions.h"
#include "Store/Settings/Preferences.h"

#include <stdexcept>

namespace deruzev::CleanerModules {

Makers makers(ModuleSettings given) {
    if (!given.complete()) {
        throw std::invalid_argument("the module settings lack a reader or runner");
    }
    const auto settings = std::make_shared<const ModuleSettings>(std::move(given));
    Makers made;
    for (const auto& description : ModuleDescriptions::all()) {
        if (!description.make) {
            continue;
        }
        made[description.module] = [settings, make = description.make](const Preferences& preferences) {
            return make(*settings, preferences);
        };
    }
    return made;
}

CleanerStore::CleanerList production(const Preferences& preferences, const Makers& makers) {
    CleanerStore::CleanerList cleaners;
    const auto& disabled = preferences.disabledModuleIDs();
    for (auto module : ScanModules::allCases()) {
        if (disabled.contains(ScanModules::id(module))) {
            continue;
        }
        const auto maker = makers.find(module);
        if (maker == makers.end() || !maker->second) {
            continue;
        }
        if (auto cleaner = maker->second(preferences)) {
            cleaners.push_back(std::move(cleaner));
        }
    }
    return cleaners;
}

} // namespace deruzev::CleanerModules
