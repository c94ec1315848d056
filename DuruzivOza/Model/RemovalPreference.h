#pragma once

#include "Model/RawValue.h"
#include "Model/RemovalMethod.h"
#include "Model/Reversibility.h"

#include <array>
#include <string>
#include <string_view>
#include <type_traits>

namespace duruzivoza {

// The user's choice for rows whose own method is trash or permanent. The raw
// value is the persisted form.
enum class RemovalPreference { trash, permanent };

constexpr std::string_view rawValue(RemovalPreference preference) {
    return preference == RemovalPreference::trash ? "trash" : "permanent";
}

constexpr std::array<RemovalPreference, 2> allCases(std::type_identity<RemovalPreference>) {
    return {RemovalPreference::trash, RemovalPreference::permanent};
}

inline RemovalMethod method(RemovalPreference preference) {
    return preference == RemovalPreference::trash ? RemovalMethod::trash() : RemovalMethod::permanent();
}

constexpr Reversibility reversibility(RemovalPreference preference) {
    return preference == RemovalPreference::trash ? Reversibility::trash : Reversibility::none;
}

std::string_view labelKey(RemovalPreference preference);
std::string label(RemovalPreference preference);

} // namespace duruzivoza
