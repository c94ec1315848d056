#include "Modules/Uninstaller/OtherPlatform/SystemComponentMatch.h"

#include "Modules/Uninstaller/InstalledApplications.h"

namespace duruzivoza::SystemComponentMatch {

std::vector<SystemExtensionRecord> extensions(const std::vector<SystemExtensionRecord>& records,
                                              const ApplicationBundle& application) {
    const auto applicationKey = InstalledApplications::locationKey(application.url);
    std::vector<SystemExtensionRecord> result;
    for (const auto& record : records) {
        bool belongs = false;
        if (record.containerPath) {
            belongs = !record.containerPath->empty() &&
                      InstalledApplications::locationKey(*record.containerPath) == applicationKey;
        } else {
            belongs = application.teamIdentifier && record.teamIdentifier &&
                      *application.teamIdentifier == *record.teamIdentifier;
        }
        if (belongs) {
            result.push_back(record);
        }
    }
    return result;
}

std::vector<AudioPlugIn> plugIns(const std::vector<AudioPlugIn>& plugIns, const ApplicationBundle& application) {
    std::vector<AudioPlugIn> result;
    const auto applicationPrefix =
        application.bundleID ? InstalledApplications::makerPrefix(*application.bundleID) : std::nullopt;
    for (const auto& plugIn : plugIns) {
        if (!plugIn.bundleID) {
            continue;
        }
        const auto plugInPrefix = InstalledApplications::makerPrefix(*plugIn.bundleID);
        const bool belongs = application.claims(*plugIn.bundleID) ||
                             (application.teamIdentifier && plugIn.teamIdentifier &&
                              *application.teamIdentifier == *plugIn.teamIdentifier) ||
                             (applicationPrefix && plugInPrefix && *applicationPrefix == *plugInPrefix);
        if (belongs) {
            result.push_back(plugIn);
        }
    }
    return result;
}

} // namespace duruzivoza::SystemComponentMatch
