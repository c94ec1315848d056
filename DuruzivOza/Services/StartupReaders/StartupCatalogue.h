#pragma once

#include "Model/LaunchdDomain.h"

#include <set>
#include <span>
#include <string>
#include <string_view>

namespace duruzivoza {

// What kind of software a launchd job belongs to.
enum class StartupKind {
    criticalSystem,
    securityOrNetwork,
    privilegedHelper,
    updater,
    driverHelper,
    developerTool,
    ordinary
};

// The fixed label catalogues and the kind rule. Matching is case-sensitive.
namespace StartupCatalogue {

// The 16 labels of the system's own session and security machinery.
const std::set<std::string, std::less<>>& criticalLabels();
std::span<const std::string_view> securityPrefixes();
std::span<const std::string_view> updaterPrefixes();
std::span<const std::string_view> driverPrefixes();
std::span<const std::string_view> developerPrefixes();

// The label equals a prefix, or begins with it followed by ".".
bool matches(std::string_view label, std::span<const std::string_view> prefixes);

// "com.apple" or a label beginning with "com.apple.".
bool isAppleOwned(std::string_view label);

// `isHelper`: the job's program lies in a privileged-helper folder.
StartupKind kind(std::string_view label, LaunchdDomain domain, bool isHelper);

} // namespace StartupCatalogue
} // namespace duruzivoza
