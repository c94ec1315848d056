/*
 * Turns an error's kind into two texts: a localized one, which carries the stored message for a
 * failed command and for malformed output, and a fixed one for what().
 */
#include "Modules/Cache/OtherPlatform/SimulatorInventoryError.h"

#include "Support/Localization.h"

namespace duruzivoza {

std::string SimulatorInventoryError::description() const {
    switch (kind_) {
    case Kind::commandFailed:
        return L("error.simulator.command_failed", message_);
    case Kind::malformedOutput:
        return L("error.simulator.malformed", message_);
    case Kind::toolUnavailable:
        return L("error.simulator.tool_unavailable");
    }
    return {};
}

// Returns string literals, so nothing is allocated in this noexcept function and the pointer stays
// valid after the error object is gone.
const char* SimulatorInventoryError::what() const noexcept {
    switch (kind_) {
    case Kind::commandFailed:
        return "SimulatorInventoryError.commandFailed";
    case Kind::malformedOutput:
        return "SimulatorInventoryError.malformedOutput";
    case Kind::toolUnavailable:
        return "SimulatorInventoryError.toolUnavailable";
    }
    return "SimulatorInventoryError";
}

} // namespace duruzivoza
