/*
 * An error value made of a kind and a message, built through one named function per kind because
 * the constructor is private. The kind decides whether the message shows up in the description.
 */
#pragma once

#include "Support/EngineError.h"

#include <string>

namespace duruzivoza {

// Why the simulator tool gave no usable list.
class SimulatorInventoryError : public EngineError {
public:
    enum class Kind { commandFailed, malformedOutput, toolUnavailable };

    static SimulatorInventoryError commandFailed(std::string message) {
        return {Kind::commandFailed, std::move(message)};
    }
    static SimulatorInventoryError malformedOutput(std::string message) {
        return {Kind::malformedOutput, std::move(message)};
    }
    // Carries an empty message, so two of these compare equal.
    static SimulatorInventoryError toolUnavailable() { return {Kind::toolUnavailable, {}}; }

    Kind kind() const { return kind_; }
    const std::string& message() const { return message_; }

    // "error.simulator.command_failed" / "error.simulator.malformed" with the
    // message; "error.simulator.tool_unavailable".
    std::string description() const override;
    const char* what() const noexcept override;

    friend bool operator==(const SimulatorInventoryError& a, const SimulatorInventoryError& b) {
        return a.kind_ == b.kind_ && a.message_ == b.message_;
    }

private:
    // Has to stay non-explicit: the named functions above return braced lists, which an explicit
    // constructor would reject.
    SimulatorInventoryError(Kind kind, std::string message) : kind_(kind), message_(std::move(message)) {}

    Kind kind_;
    std::string message_;
};

} // namespace duruzivoza
