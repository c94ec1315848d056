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

// Reads the registration of one job file.
using LegacyRegistrationReader = std::function<LegacyRegistration(const std::filesystem::path&)>;

} // namespace duruzivoza
