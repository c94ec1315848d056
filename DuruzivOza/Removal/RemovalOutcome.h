#pragma once

#include "Removal/RemovalRecord.h"

#include <optional>
#include <string>
#include <variant>

namespace duruzivoza {

// How one step of a removal run ended.
class RemovalOutcome {
public:
    // Done; `logFailure` is the localized reason the record is not in the log
    // (absent when it was written).
    struct Removed {
        RemovalRecord record;
        std::optional<std::string> logFailure;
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

    static RemovalOutcome removed(RemovalRecord record, std::optional<std::string> logFailure = std::nullopt) {
        return RemovalOutcome(Removed{std::move(record), std::move(logFailure)});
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
    // The reason of a skipped or failed step; empty for a removed one.
    std::string reason() const;

    friend bool operator==(const RemovalOutcome&, const RemovalOutcome&) = default;

private:
    explicit RemovalOutcome(std::variant<Removed, Skipped, Failed> value) : value_(std::move(value)) {}

    std::variant<Removed, Skipped, Failed> value_;
};

} // namespace duruzivoza
