#pragma once

#include "Removal/RemovalOutcome.h"

#include <filesystem>
#include <optional>
#include <string>

namespace duruzivoza {

// One step of a run: a path (its text is the subject) or a call (a subject
// text, no path), and how it ended.
struct RemovalAttempt {
    std::optional<std::filesystem::path> path;
    std::string subject;
    RemovalOutcome outcome;

    static RemovalAttempt forPath(std::filesystem::path path, RemovalOutcome outcome) {
        std::string subject = path.native();
        return RemovalAttempt{std::move(path), std::move(subject), std::move(outcome)};
    }
    static RemovalAttempt forSubject(std::string subject, RemovalOutcome outcome) {
        return RemovalAttempt{std::nullopt, std::move(subject), std::move(outcome)};
    }

    const std::string& id() const { return subject; }

    friend bool operator==(const RemovalAttempt&, const RemovalAttempt&) = default;
};

} // namespace duruzivoza
