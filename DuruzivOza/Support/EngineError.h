#pragma once

#include <exception>
#include <string>

namespace duruzivoza {

// The base of every typed failure the engine throws (command, process table,
// volume capacity, file facts, container engine, removal ...). Each concrete
// error is a value that can be compared and that answers its user-facing
// description through the string tables; what() gives a stable, non-localized
// identification for diagnostics (never a path or other private text).
class EngineError : public std::exception {
public:
    // The localized description shown to the user.
    virtual std::string description() const = 0;
};

// The text of a caught error: an engine error's localized description, any
// other exception's what(), "unknown error" for anything else (and for none).
std::string describe(const std::exception_ptr& error);
// The same for an exception in hand: its localized description if it is an
// engine error, else its what().
std::string describe(const std::exception& error);

} // namespace duruzivoza
