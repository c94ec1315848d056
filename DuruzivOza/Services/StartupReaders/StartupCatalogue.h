#pragma once

#include "Model/StartupScope.h"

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

// The jobs a system ships itself, by label: `critical`, its session and
// security machinery, and `prefix`, the label (or the label followed by ".")
// every one of its jobs carries. Empty: none known (the startup items of this
// system are told apart by their files and packages instead).
struct OwnJobs {
    std::set<std::string, std::less<>> critical{};
    std::string prefix{};

    bool isCritical(std::string_view label) const { return critical.contains(label); }
    bool isOwn(std::string_view label) const;
};

std::span<const std::string_view> securityPrefixes();
std::span<const std::string_view> updaterPrefixes();
std::span<const std::string_view> driverPrefixes();
std::span<const std::string_view> developerPrefixes();

// The label equals a prefix, or begins with it followed by ".".
bool matches(std::string_view label, std::span<const std::string_view> prefixes);

// `isHelper`: the job's program lies in a privileged-helper folder; `own`'s
// critical labels are of the critical kind.
StartupKind kind(std::string_view label, StartupScope domain, bool isHelper, const OwnJobs& own = {});

} // namespace StartupCatalogue
} // namespace duruzivoza
