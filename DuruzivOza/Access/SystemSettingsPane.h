#pragma once

#include "Support/CleanerLog.h"

#include <optional>
#include <string>
#include <string_view>

namespace duruzivoza {

// The System Settings pages the application sends the user to.
enum class SystemSettingsPane { fullDiskAccess, privacyAndSecurity, automation, notifications };

namespace SystemSettings {

// The pane's name in the log: "full-disk-access", "privacy-and-security",
// "automation" or "notifications".
std::string_view name(SystemSettingsPane pane);

// Where the pane is, as a localized menu path ("System Settings › Privacy & Security").
std::string displayedPath(SystemSettingsPane pane);

// Opens the pane. This system has no System Settings: nothing opens, the log
// says so and the answer is false.
bool open(SystemSettingsPane pane);

} // namespace SystemSettings
} // namespace duruzivoza
