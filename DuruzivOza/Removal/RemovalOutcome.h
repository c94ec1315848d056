#pragma once

#include "Removal/RemovalRecord.h"

#include <exception>
#include <optional>
#include <string>
#include <variant>

namespace duruzivoza {

// How one step of a removal run ended.
class RemovalOutcome {
public:
    // Done; `logFailure` is the localized reason the record is not in the log
    // (absent when it was written) and `logError` the append error itself.
    // `left` is set when a permanent deletion removed only part of the tree:
    // the localized description of what stayed and why; the record then
    // states only what went.
    struct Removed {
        RemovalRecord record;
        std::optional<std::string> logFailure;
        std::optional<std::string> left;
        std::exception_ptr logError;
        friend bool operator==(const Removed&, const Removed&) = default;
    };
    // Nothing was done, for the stated reason.
    struct Skipped {
        std::string reason;
        friend bool operator==(const Skipped&, const Skipped&) = default;
    };
    // Tried and not done: the error's localized description.
    struct Failed {
        std::string reason;
        friend bool operator==(const Failed&, const Failed&) = default;
    };

    enum class Kind { removed, skipped, failed };

    static RemovalOutcome removed(RemovalRecord record, std::optional<std::string> logFailure = std::nullopt,
                                  std::optional<std::string> left = std::nullopt,
                                  std::exception_ptr logError = nullptr) {
        return RemovalOutcome(Removed{std::move(record), std::move(logFailure), std::move(left), std::move(logError)});
    }
    static RemovalOutcome skipped(std::string reason) { return RemovalOutcome(Skipped{std::move(reason)}); }
    static RemovalOutcome failed(std::string reason) { return RemovalOutcome(Failed{std::move(reason)}); }

    Kind kind() const { return static_cast<Kind>(value_.index()); }
    template <typename Case>
    const Case* get() const {
        return std::get_if<Case>(&value_);
    }
    // The record of a removed step; null otherwise.
    const RemovalRecord* record() const;
    // Why the record of a removed step is not in the log; absent when it is,
    // and for a step that removed nothing.
    std::optional<std::string> logFailure() const;
    // "error.removal.log_failed" with the record's path: what a removed step
    // whose record is not in the log tells the user.
    std::string notLoggedDescription() const;
    // The reason of a skipped or failed step; empty for a removed one.
    std::string reason() const;

    friend bool operator==(const RemovalOutcome&, const RemovalOutcome&) = default;

private:
    explicit RemovalOutcome(std::variant<Removed, Skipped, Failed> value) : value_(std::move(value)) {}

    std::variant<Removed, Skipped, Failed> value_;
};

} // namespace duruzivoza
