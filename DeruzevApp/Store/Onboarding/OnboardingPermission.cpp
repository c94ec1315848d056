#include "Store/Onboarding/OnboardingPermission.h"

#include "Support/Localization.h"

namespace deruzev {

using duruzivoza::L;
using duruzivoza::PermissionStatus;

std::string_view rawValue(OnboardingPermission permission) {
    switch (permission) {
    case OnboardingPermission::fullDiskAccess:
        return "fullDiskAccess";
    case OnboardingPermission::personalFolders:
        return "personalFolders";
    case OnboardingPermission::finder:
        return "finder";
    case OnboardingPermission::notifications:
        return "notifications";
    }
    return "fullDiskAccess";
}

std::optional<OnboardingPermission> onboardingPermission(std::string_view raw) {
    for (const auto permission : allOnboardingPermissions) {
        if (rawValue(permission) == raw) {
            return permission;
        }
    }
    return std::nullopt;
}

namespace OnboardingPermissionText {

std::string title(OnboardingPermission permission) {
    switch (permission) {
    case OnboardingPermission::fullDiskAccess:
        return L("permission.full_disk_access");
    case OnboardingPermission::personalFolders:
        return L("permission.personal_folders");
    case OnboardingPermission::finder:
        return L("onboarding.finder.title");
    case OnboardingPermission::notifications:
        return L("onboarding.notifications.title");
    }
    return {};
}

std::string summary(OnboardingPermission permission) {
    switch (permission) {
    case OnboardingPermission::fullDiskAccess:
        return L("onboarding.fda.summary");
    case OnboardingPermission::personalFolders:
        return L("onboarding.folders.summary");
    case OnboardingPermission::finder:
        return L("onboarding.finder.summary");
    case OnboardingPermission::notifications:
        return L("onboarding.notifications.summary");
    }
    return {};
}

std::string word(OnboardingPermission permission, PermissionStatus status) {
    const bool onOff =
        permission == OnboardingPermission::personalFolders || permission == OnboardingPermission::notifications;
    switch (status) {
    case PermissionStatus::granted:
        return L(onOff ? "onboarding.status.on" : "permission.status.granted");
    case PermissionStatus::denied:
        return L(permission == OnboardingPermission::personalFolders ? "onboarding.status.off"
                                                                     : "permission.status.denied");
    case PermissionStatus::notAsked:
    case PermissionStatus::undetermined:
    case PermissionStatus::absent:
        break;
    }
    switch (permission) {
    case OnboardingPermission::fullDiskAccess:
        return L("onboarding.tag.recommended");
    case OnboardingPermission::personalFolders:
        return L("onboarding.tag.choice");
    case OnboardingPermission::finder:
    case OnboardingPermission::notifications:
        break;
    }
    return L("onboarding.tag.optional");
}

std::string notOnSystem() { return L("onboarding.tag.not_on_system"); }

std::string lackingTag(OnboardingPermission permission) {
    return permission == OnboardingPermission::finder ? L("onboarding.tag.not_needed") : notOnSystem();
}

std::string_view symbolName(OnboardingPermission permission) {
    switch (permission) {
    case OnboardingPermission::fullDiskAccess:
        return "internaldrive";
    case OnboardingPermission::personalFolders:
        return "folder";
    case OnboardingPermission::finder:
        return "trash";
    case OnboardingPermission::notifications:
        return "bell.badge";
    }
    return "folder";
}

} // namespace OnboardingPermissionText
} // namespace deruzev
