#include "Removal/RemovalError.h"

#include "Support/Localization.h"
#include "Support/ValidUtf8.h"

namespace duruzivoza {

std::string RemovalError::description() const {
    if (const auto* refused = get<Refused>()) {
        return refused->refusal.description();
    }
    if (const auto* changed = get<Changed>()) {
        return L("error.removal.changed", validUtf8(changed->path.native()));
    }
    return L("error.removal.unsupported");
}

const char* RemovalError::what() const noexcept {
    switch (kind()) {
    case Kind::unsupportedMethod:
        return "RemovalError.unsupportedMethod";
    case Kind::refused:
        return "RemovalError.refused";
    case Kind::changed:
        return "RemovalError.changed";
    }
    return "RemovalError";
}

} // namespace duruzivoza
