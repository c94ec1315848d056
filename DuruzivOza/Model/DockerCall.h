#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace duruzivoza {

// One call of the container engine's HTTP API, carried by a removal row and
// sent by the removal engine. The label is stored, never derived.
struct DockerCall {
    enum class Verb { delete_, post };

    Verb verb = Verb::delete_;
    std::string path{};
    std::string label{};

    static std::string_view rawValue(Verb verb) { return verb == Verb::delete_ ? "DELETE" : "POST"; }
    // Exact, case-sensitive match of the raw value; anything else is no verb.
    static std::optional<Verb> verbFromRawValue(std::string_view raw) {
        if (raw == "DELETE") {
            return Verb::delete_;
        }
        if (raw == "POST") {
            return Verb::post;
        }
        return std::nullopt;
    }

    friend bool operator==(const DockerCall&, const DockerCall&) = default;
};

} // namespace duruzivoza
