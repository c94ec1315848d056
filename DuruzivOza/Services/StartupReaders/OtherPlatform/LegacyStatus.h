#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

namespace duruzivoza {

// What the system's login-item records hold for a job's property list.
enum class LegacyRegistration { registered, unregistered, notAJob, requiresApproval, unknown };

constexpr std::string_view rawValue(LegacyRegistration registration) {
    switch (registration) {
    case LegacyRegistration::registered:
        return "registered";
    case LegacyRegistration::unregistered:
        return "unregistered";
    case LegacyRegistration::notAJob:
        return "notAJob";
    case LegacyRegistration::requiresApproval:
        return "requiresApproval";
    case LegacyRegistration::unknown:
        return "unknown";
    }
    return "unknown";
}

namespace LegacyStatus {

// Reads the registration of one property list.
using Reader = std::function<LegacyRegistration(const std::filesystem::path&)>;

// The platform's status value mapped: 0 notAJob, 1 registered,
// 2 requiresApproval, 3 unregistered, anything else unknown.
LegacyRegistration fromStatus(long status);

// The live reading. This system keeps no login-item records: `unknown`.
LegacyRegistration registration(const std::filesystem::path& plist);

} // namespace LegacyStatus
} // namespace duruzivoza
