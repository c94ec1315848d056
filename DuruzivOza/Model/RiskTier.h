#pragma once

#include "Model/RawValue.h"

#include <array>
#include <string>
#include <string_view>
#include <type_traits>

namespace duruzivoza {

// Selection tier of a row: `on` rows may be selected by default, `off` and
// `locked` rows carry a warning (a plan with a locked row asks for typed
// approval), `info` rows are shown but never selectable.
enum class RiskTier { on, off, locked, info };

constexpr std::string_view rawValue(RiskTier tier) {
    switch (tier) {
    case RiskTier::on:
        return "on";
    case RiskTier::off:
        return "off";
    case RiskTier::locked:
        return "locked";
    case RiskTier::info:
        return "info";
    }
    return "info";
}

constexpr std::array<RiskTier, 4> allCases(std::type_identity<RiskTier>) {
    return {RiskTier::on, RiskTier::off, RiskTier::locked, RiskTier::info};
}

constexpr bool requiresWarning(RiskTier tier) { return tier == RiskTier::off || tier == RiskTier::locked; }
constexpr bool isSelectable(RiskTier tier) { return tier != RiskTier::info; }

std::string_view labelKey(RiskTier tier);
std::string label(RiskTier tier);

} // namespace duruzivoza
