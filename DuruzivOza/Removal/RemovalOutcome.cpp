#include "Removal/RemovalOutcome.h"

namespace duruzivoza {

std::string RemovalOutcome::reason() const {
    if (const auto* skipped = get<Skipped>()) {
        return skipped->reason;
    }
    if (const auto* failed = get<Failed>()) {
        return failed->reason;
    }
    return {};
}

const RemovalRecord* RemovalOutcome::record() const {
    if (const auto* removed = get<Removed>()) {
        return &removed->record;
    }
    return nullptr;
}

std::optional<std::string> RemovalOutcome::logFailure() const {
    if (const auto* removed = get<Removed>()) {
        return removed->logFailure;
    }
    return std::nullopt;
}

} // namespace duruzivoza
