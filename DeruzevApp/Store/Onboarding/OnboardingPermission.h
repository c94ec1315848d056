#pragma once

#include "Access/PermissionStatus.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace deruzev {

// The four permissions onboarding walks through, in their step order.
enum class OnboardingPermission { fullDiskAccess, personalFolders, finder, notifications };

inline constexpr std::array<OnboardingPermission, 4> allOnboardingPermissions{
    OnboardingPermission::fullDiskAccess, OnboardingPermission::personalFolders, OnboardingPermission::finder,
    OnboardingPermission::notifications};

// The stored and identifying name ("fullDiskAccess", "personalFolders", "finder", "notifications").
std::string_view rawValue(OnboardingPermission permission);
// The permission of an exact raw value; nothing for any other text.
std::optional<OnboardingPermission> onboardingPermission(std::string_view raw);

namespace OnboardingPermissionText {

std::string title(OnboardingPermission permission);
std::string summary(OnboardingPermission permission);
// The word shown beside a permission: its state when settled, otherwise how
// much it matters.
std::string word(OnboardingPermission permission, duruzivoza::PermissionStatus status);
// The tag of a permission this system does not have.
std::string notOnSystem();
// The tag of a permission this system lacks. Moving to the Trash works here
// without anything to allow, so it reads "not needed" rather than absent.
std::string lackingTag(OnboardingPermission permission);
// The symbol of the permission's tile.
std::string_view symbolName(OnboardingPermission permission);

} // namespace OnboardingPermissionText
} // namespace deruzev
