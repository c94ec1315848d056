#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <stdexcept>
#include <string>

namespace duruzivoza {

// How one maintenance task ended in one run. The texts are localized when the
// outcome is made and shown as they are.
class MaintenanceOutcome {
public:
    enum class Kind {
        done,    // ran; the text, when there is one, says what was done
        skipped, // did not run, for the stated reason
        failed,  // ran and failed, or could not be started
    };

    static MaintenanceOutcome done(std::optional<std::string> text = std::nullopt) {
        return MaintenanceOutcome(Kind::done, std::move(text));
    }
    static MaintenanceOutcome skipped(std::string reason) {
        return MaintenanceOutcome(Kind::skipped, std::move(reason));
    }
    static MaintenanceOutcome failed(std::string reason) { return MaintenanceOutcome(Kind::failed, std::move(reason)); }

    Kind kind() const { return kind_; }
    // Always present for skipped and failed.
    const std::optional<std::string>& text() const { return text_; }

    // The keyed form: {"done": {}}, {"done": {"_0": text}}, {"skipped": {"_0": reason}},
    // {"failed": {"_0": reason}}.
    nlohmann::json coded() const;
    // Reads the keyed form: exactly one of the three keys (others are
    // ignored), holding an object; "_0" may be missing only under "done".
    // Throws MaintenanceOutcomeDecodingError.
    static MaintenanceOutcome decoded(const nlohmann::json& value);

    friend bool operator==(const MaintenanceOutcome&, const MaintenanceOutcome&) = default;

private:
    MaintenanceOutcome(Kind kind, std::optional<std::string> text) : kind_(kind), text_(std::move(text)) {}

    Kind kind_;
    std::optional<std::string> text_;
};

// Why a coded outcome could not be read.
class MaintenanceOutcomeDecodingError : public std::runtime_error {
public:
    enum class Kind {
        typeMismatch, // not one of the three keys exactly once, or a value of the wrong type
        keyNotFound,  // "_0" missing under "skipped" or "failed"
    };

    MaintenanceOutcomeDecodingError(Kind kind, const std::string& description)
        : std::runtime_error(description), kind_(kind) {}

    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

} // namespace duruzivoza

// So that json(outcome) and json.get<MaintenanceOutcome>() use the keyed form.
template <>
struct nlohmann::adl_serializer<duruzivoza::MaintenanceOutcome> {
    static void to_json(nlohmann::json& json, const duruzivoza::MaintenanceOutcome& outcome) { json = outcome.coded(); }
    static duruzivoza::MaintenanceOutcome from_json(const nlohmann::json& json) {
        return duruzivoza::MaintenanceOutcome::decoded(json);
    }
};
