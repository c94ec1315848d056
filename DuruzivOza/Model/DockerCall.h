#pragma once

#include "Model/DockerEngineIdentity.h"
#include "Model/DockerVolumeIdentity.h"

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
    // The engine the call's row was scanned on. A call that names one is
    // made on that engine only: the removal engine checks, before it acts,
    // that the engine it reaches now is that one.
    std::optional<DockerEngineIdentity> engine{};
    // The volume a volume's removal was scanned as. A call that names one is
    // made only while the engine's volume of that name is that volume: a
    // volume made again under the name since is another one, and stays.
    std::optional<DockerVolumeIdentity> volume{};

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
