/*
 * Answers questions about a listed runtime from its stored texts alone, without touching the disk.
 */
#include "Modules/Cache/OtherPlatform/SimulatorRuntime.h"

namespace duruzivoza {

bool SimulatorRuntime::isBackedByMobileAsset() const {
    // A plain text comparison, so the path need not exist. The closing slash keeps out a sibling
    // such as "/System/Library/AssetsV20/x"; an absent path gives false.
    return assetPath && assetPath->native().starts_with("/System/Library/AssetsV2/");
}

std::string SimulatorRuntime::displayName() const { return platformName(platformIdentifier) + " " + version; }

std::string SimulatorRuntime::platformName(const std::string& platformIdentifier) {
    if (platformIdentifier == "com.apple.platform.iphonesimulator") {
        return "iOS";
    }
    if (platformIdentifier == "com.apple.platform.appletvsimulator") {
        return "tvOS";
    }
    if (platformIdentifier == "com.apple.platform.watchsimulator") {
        return "watchOS";
    }
    if (platformIdentifier == "com.apple.platform.xrsimulator") {
        return "visionOS";
    }
    return platformIdentifier;
}

} // namespace duruzivoza
