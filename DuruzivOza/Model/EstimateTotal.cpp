#include "Model/EstimateTotal.h"

#include <nlohmann/json.hpp>

#include <limits>

namespace duruzivoza {

void to_json(nlohmann::json& json, const EstimateTotal& total) {
    json = nlohmann::json{{"bytes", total.bytes}, {"isLowerBound", total.isLowerBound}};
}

void from_json(const nlohmann::json& json, EstimateTotal& total) {
    if (!json.is_object()) {
        throw nlohmann::json::type_error::create(302, "an estimate total must be an object", &json);
    }
    const auto& bytes = json.at("bytes");
    const auto& isLowerBound = json.at("isLowerBound");
    // Integers only: the library would otherwise turn a Boolean or a
    // fraction into a number silently.
    if (!bytes.is_number_integer()) {
        throw nlohmann::json::type_error::create(302, "\"bytes\" must be an integer", &bytes);
    }
    if (bytes.is_number_unsigned() &&
        bytes.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        throw nlohmann::json::out_of_range::create(406, "\"bytes\" is out of range", &bytes);
    }
    if (!isLowerBound.is_boolean()) {
        throw nlohmann::json::type_error::create(302, "\"isLowerBound\" must be a Boolean", &isLowerBound);
    }
    total = EstimateTotal{bytes.get<std::int64_t>(), isLowerBound.get<bool>()};
}

} // namespace duruzivoza
