#include "Access/SystemSettingsPane.h"

#include "Support/Localization.h"

namespace duruzivoza::SystemSettings {

std::string_view name(SystemSettingsPane pane) {
    switch (pane) {
    case SystemSettingsPane::fullDiskAccess:
        return "full-disk-access";
    case SystemSettingsPane::privacyAndSecurity:
        return "privacy-and-security";
    case SystemSettingsPane::automation:
        return "automation";
    case SystemSettingsPane::notifications:
        return "notifications";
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
    CleanerLog::app().notice("settings link not opened, no such settings pane on this system: %{public}s",
                             {std::string(name(pane))});
    return false;
}

} // namespace duruzivoza::SystemSettings
