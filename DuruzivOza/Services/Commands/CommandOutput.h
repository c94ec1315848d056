#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace duruzivoza {

// What one run of an external program produced.
struct CommandOutput {
    // Everything the program wrote to its standard output, byte for byte.
    std::string standardOutput;
    // Everything it wrote to standard error as UTF-8 text; every ill-formed
    // byte sequence has become U+FFFD.
    std::string standardError;
    // The exit status of a program that exited. A program ended by a signal
    // reports 128 + the signal number, as shells do; `terminationSignal` then
    // names the signal, which is what tells it apart from a program that
    // exited with that same number.
    std::int32_t exitCode = 0;
    std::optional<std::int32_t> terminationSignal;

    bool succeeded() const { return exitCode == 0; }

    friend bool operator==(const CommandOutput&, const CommandOutput&) = default;
};

} // namespace duruzivoza
