#pragma once

#include "Model/RawValue.h"

#include <array>
#include <string>
#include <string_view>
#include <type_traits>

namespace duruzivoza {

// The resource a module or row frees.
enum class ResourceDimension { disk, memory, startup, security };

constexpr std::string_view rawValue(ResourceDimension dimension) {
    switch (dimension) {
    case ResourceDimension::disk:
        return "disk";
    case ResourceDimension::memory:
        return "memory";
    case ResourceDimension::startup:
        return "startup";
    case ResourceDimension::security:
        return "security";
    }
    return "disk";
}

constexpr std::array<ResourceDimension, 4> allCases(std::type_identity<ResourceDimension>) {
    return {ResourceDimension::disk, ResourceDimension::memory, ResourceDimension::startup,
            ResourceDimension::security};
}

// Disk and memory rows carry byte figures; startup and security rows are
// counted, not sized.
constexpr bool measuresBytes(ResourceDimension dimension) {
    return dimension == ResourceDimension::disk || dimension == ResourceDimension::memory;
}

std::string_view labelKey(ResourceDimension dimension);
std::string label(ResourceDimension dimension);

} // namespace duruzivoza
