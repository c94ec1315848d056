#include "Access/SystemSettingsPane.h"

#include "Support/Localization.h"

namespace duruzivoza::SystemSettings {

std::string url(SystemSettingsPane pane, const std::optional<std::string>& applicationIdentifier) {
    switch (pane) {
    case SystemSettingsPane::fullDiskAccess:
        return "x-apple.systempreferences:com.apple.settings.PrivacySecurity.extension?Privacy_AllFiles";
    case SystemSettingsPane::privacyAndSecurity:
        return "x-apple.systempreferences:com.apple.settings.PrivacySecurity.extension";
    case SystemSettingsPane::automation:
        return "x-apple.systempreferences:com.apple.settings.PrivacySecurity.extension?Privacy_Automation";
    case SystemSettingsPane::notifications:
        return "x-apple.systempreferences:com.apple.Notifications-Settings.extension?id=" +
               applicationIdentifier.value_or(std::string());
    }
    return {};
}

std::string displayedPath(SystemSettingsPane pane) {
    switch (pane) {
    case SystemSettingsPane::fullDiskAccess:
        return L("access.settings.path.full_disk_access");
    case SystemSettingsPane::privacyAndSecurity:
        return L("access.settings.path.privacy_security");
    case SystemSettingsPane::automation:
        return L("access.settings.path.automation");
    case SystemSettingsPane::notifications:
        return L("access.settings.path.notifications");
    }
    return {};
}

bool open(SystemSettingsPane pane) {
    CleanerLog::app().notice("settings link not opened, no such settings pane on this system: %{public}s", {url(pane)});
    return false;
}

} // namespace duruzivoza::SystemSettings
