#include "Modules/Maintenance/MaintenanceOutcome.h"

#include <nlohmann/json.hpp>

#include <array>
#include <string_view>

namespace duruzivoza {
namespace {

constexpr std::string_view payloadKey = "_0";

constexpr std::array<std::pair<MaintenanceOutcome::Kind, std::string_view>, 3> caseKeys{{
    {MaintenanceOutcome::Kind::done, "done"},
    {MaintenanceOutcome::Kind::skipped, "skipped"},
    {MaintenanceOutcome::Kind::failed, "failed"},
}};

std::string_view caseKey(MaintenanceOutcome::Kind kind) {
    for (const auto& [candidate, key] : caseKeys) {
        if (candidate == kind) {
            return key;
        }
    }
    return "done";
}

[[noreturn]] void typeMismatch(const std::string& description) {
    throw MaintenanceOutcomeDecodingError(MaintenanceOutcomeDecodingError::Kind::typeMismatch, description);
}

} // namespace

nlohmann::json MaintenanceOutcome::coded() const {
    nlohmann::json payload = nlohmann::json::object();
    if (text_) {
        payload[std::string(payloadKey)] = *text_;
    }
    nlohmann::json value = nlohmann::json::object();
    value[std::string(caseKey(kind_))] = std::move(payload);
    return value;
}

MaintenanceOutcome MaintenanceOutcome::decoded(const nlohmann::json& value) {
    if (!value.is_object()) {
        typeMismatch("Expected to decode a keyed container but found " + std::string(value.type_name()) + ".");
    }
    std::optional<Kind> kind;
    const nlohmann::json* payload = nullptr;
    int recognised = 0;
    for (const auto& [candidate, key] : caseKeys) {
        auto found = value.find(std::string(key));
        if (found != value.end()) {
            ++recognised;
            kind = candidate;
            payload = &*found;
        }
    }
    if (recognised != 1) {
        typeMismatch("Invalid number of keys found, expected one.");
    }
    if (!payload->is_object()) {
        typeMismatch("Expected to decode a keyed container under \"" + std::string(caseKey(*kind)) + "\" but found " +
                     std::string(payload->type_name()) + ".");
    }
    auto text = payload->find(std::string(payloadKey));
    if (text == payload->end() || (*kind == Kind::done && text->is_null())) {
        if (*kind == Kind::done) {
            return done();
        }
        throw MaintenanceOutcomeDecodingError(MaintenanceOutcomeDecodingError::Kind::keyNotFound,
                                              "No value associated with key \"_0\".");
    }
    if (!text->is_string()) {
        typeMismatch("Expected to decode a text under \"_0\" but found " + std::string(text->type_name()) + ".");
    }
    return MaintenanceOutcome(*kind, text->get<std::string>());
}

} // namespace duruzivoza
