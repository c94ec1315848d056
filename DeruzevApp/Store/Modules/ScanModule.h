#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace deruzev {

// The fourteen scan modules. Declaration order is the order in which the
// registry builds the cleaners and the store scans them; the raw value is the
// module id every other part uses (stored in the preferences, so it never
// changes). Each module's id, title, symbol, groups and cleaner are given by
// its description (Store/Modules/), which the functions below read.
enum class ScanModule {
    cache,
    userJunk,
    aiResidue,
    projectArtifacts,
    docker,
    largeAndDuplicate,
    browserPrivacy,
    uninstaller,
    startup,
    security,
    diskMap,
    memory,
    devServers,
    aiPermissions,
};

namespace ScanModules {

// All fourteen, in scan order.
const std::array<ScanModule, 14>& allCases();

// The module whose id is exactly `id` (case-sensitive, no trimming).
std::optional<ScanModule> fromRawValue(std::string_view id);

std::string_view rawValue(ScanModule module);
inline std::string id(ScanModule module) { return std::string(rawValue(module)); }

// The name of the symbol drawn beside the module.
std::string_view symbolName(ScanModule module);
std::string_view titleKey(ScanModule module);
// The localized title, looked up on every read.
std::string title(ScanModule module);

} // namespace ScanModules
} // namespace deruzev
