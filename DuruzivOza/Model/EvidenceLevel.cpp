#include "Model/EvidenceLevel.h"

#include "Support/Localization.h"

#include <nlohmann/json.hpp>

namespace duruzivoza {

std::string_view labelKey(EvidenceLevel level) {
    switch (level) {
    case EvidenceLevel::nameOnly:
        return "evidence.name_only";
    case EvidenceLevel::weak:
        return "evidence.weak";
    case EvidenceLevel::strong:
        return "evidence.strong";
    case EvidenceLevel::certain:
        return "evidence.certain";
    }
    return "evidence.name_only";
}

std::string label(EvidenceLevel level) { return L(labelKey(level)); }

void to_json(nlohmann::json& json, EvidenceLevel level) { json = rawValue(level); }

void from_json(const nlohmann::json& json, EvidenceLevel& level) {
    if (!json.is_number_integer()) {
        throw nlohmann::json::type_error::create(302, "evidence level must be an integer", &json);
    }
    std::optional<EvidenceLevel> decoded;
    if (json.is_number_unsigned()) {
        auto raw = json.get<std::uint64_t>();
        if (raw <= 3) {
            decoded = fromRawValue<EvidenceLevel>(static_cast<int>(raw));
        }
    } else {
        auto raw = json.get<std::int64_t>();
        if (raw >= 0 && raw <= 3) {
            decoded = fromRawValue<EvidenceLevel>(static_cast<int>(raw));
        }
    }
    if (!decoded) {
        throw nlohmann::json::out_of_range::create(406, "evidence level outside 0 to 3", &json);
    }
    level = *decoded;
}

} // namespace duruzivoza
