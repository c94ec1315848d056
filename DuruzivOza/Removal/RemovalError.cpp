#include "Removal/RemovalError.h"

#include "Support/Localization.h"
#include "Support/ValidUtf8.h"

namespace duruzivoza {

std::string RemovalError::description() const {
    if (const auto* notWritten = get<RecordNotWritten>()) {
        return L("error.removal.log_failed", validUtf8(notWritten->record.path));
    }
    if (const auto* refused = get<Refused>()) {
        return refused->refusal.description();
    }
    if (const auto* changed = get<Changed>()) {
        return L("error.removal.changed", validUtf8(changed->path.native()));
    }
    if (const auto* partial = get<PartiallyRemoved>()) {
        return partial->leftDescription;
    }
    return L("error.removal.unsupported");
}

const char* RemovalError::what() const noexcept {
    switch (kind()) {
    case Kind::unsupportedMethod:
        return "RemovalError.unsupportedMethod";
    case Kind::recordNotWritten:
        return "RemovalError.recordNotWritten";
    case Kind::refused:
        return "RemovalError.refused";
    case Kind::changed:
        return "RemovalError.changed";
    case Kind::partiallyRemoved:
        return "RemovalError.partiallyRemoved";
    }
    return "RemovalError";
}

} // namespace duruzivoza
