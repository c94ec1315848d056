#pragma once

#include "Model/RawValue.h"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace duruzivoza {

// How sure a module is that a row is what it says. Ordered by raw value;
// stored (in the removal log) as its bare integer.
enum class EvidenceLevel : int { nameOnly = 0, weak = 1, strong = 2, certain = 3 };

constexpr int rawValue(EvidenceLevel level) { return static_cast<int>(level); }

constexpr std::array<EvidenceLevel, 4> allCases(std::type_identity<EvidenceLevel>) {
    return {EvidenceLevel::nameOnly, EvidenceLevel::weak, EvidenceLevel::strong, EvidenceLevel::certain};
}

std::string_view labelKey(EvidenceLevel level);
std::string label(EvidenceLevel level);

// JSON: the bare integer. Reading anything but an integer from 0 to 3 throws
// the JSON library's type or out-of-range error.
void to_json(nlohmann::json& json, EvidenceLevel level);
void from_json(const nlohmann::json& json, EvidenceLevel& level);

} // namespace duruzivoza
