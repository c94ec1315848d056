#include "Removal/RemovalOutcome.h"

#include "Support/Localization.h"
#include "Support/ValidUtf8.h"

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

std::string RemovalOutcome::notLoggedDescription() const {
    const auto* removed = get<Removed>();
    return removed ? L("error.removal.log_failed", validUtf8(removed->record.path)) : std::string();
}

} // namespace duruzivoza
