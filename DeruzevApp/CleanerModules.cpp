#include "CleanerModules.h"

#include "Preferences.h"

#include "Modules/Docker/DockerCleaner.h"
#include "Platform/ProcessEnvironment.h"
#include "Platform/UserFolders.h"

namespace deruzev::CleanerModules {

const Makers& live() {
    static const Makers makers{
        {ScanModule::docker,
         [](const Preferences&) -> std::shared_ptr<const duruzivoza::Cleaner> {
             return std::make_shared<duruzivoza::DockerCleaner>(duruzivoza::UserFolders::home(),
                                                                duruzivoza::ProcessEnvironment::current());
         }},
    };
    return makers;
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
