#pragma once

#include "Model/RawValue.h"

#include <array>
#include <string>
#include <string_view>
#include <type_traits>

namespace duruzivoza {

// What removing a row means for getting it back.
enum class Reversibility { full, trash, none, propagatesToCloud };

constexpr std::string_view rawValue(Reversibility reversibility) {
    switch (reversibility) {
    case Reversibility::full:
        return "full";
    case Reversibility::trash:
        return "trash";
    case Reversibility::none:
        return "none";
    case Reversibility::propagatesToCloud:
        return "propagatesToCloud";
    }
    return "none";
}

constexpr std::array<Reversibility, 4> allCases(std::type_identity<Reversibility>) {
    return {Reversibility::full, Reversibility::trash, Reversibility::none, Reversibility::propagatesToCloud};
}

// Note: the key of propagatesToCloud is "reversibility.cloud", not its raw value.
std::string_view labelKey(Reversibility reversibility);
std::string label(Reversibility reversibility);

} // namespace duruzivoza
