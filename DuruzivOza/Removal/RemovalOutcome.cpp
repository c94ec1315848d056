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

} // namespace duruzivoza
