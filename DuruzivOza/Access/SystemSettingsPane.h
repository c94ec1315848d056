#pragma once

#include "Support/CleanerLog.h"

#include <optional>
#include <string>
#include <string_view>

namespace duruzivoza {

// The System Settings pages the application sends the user to.
enum class SystemSettingsPane { fullDiskAccess, privacyAndSecurity, automation, notifications };

namespace SystemSettings {

// The pane's deep link. The notifications link ends with the application's
// identifier (nothing when there is none).
std::string url(SystemSettingsPane pane,
                const std::optional<std::string>& applicationIdentifier = std::string(CleanerLog::subsystem));

// Where the pane is, as a localized menu path ("System Settings › Privacy & Security").
std::string displayedPath(SystemSettingsPane pane);

// Opens the pane. This system has no System Settings: nothing opens, the log
// says so and the answer is false.
bool open(SystemSettingsPane pane);

} // namespace SystemSettings
} // namespace duruzivoza
