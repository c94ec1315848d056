#include "Removal/RemovalError.h"

#include "Support/Localization.h"
#include "Support/ValidUtf8.h"

namespace duruzivoza {

std::optional<RemovalRefusal> RemovalError::refusal() const {
    if (!refusalReason_) {
        return std::nullopt;
    }
    return RemovalRefusal{path_, *refusalReason_};
}

std::string RemovalError::description() const {
    switch (kind_) {
    case Kind::refused:
        return refusal()->description();
    case Kind::changed:
        return L("error.removal.changed", validUtf8(path_.native()));
    case Kind::contentChanged:
        return L("error.removal.content_changed", validUtf8(path_.native()));
    case Kind::unsupportedMethod:
        break;
    }
    return L("error.removal.unsupported");
}

const char* RemovalError::what() const noexcept {
    switch (kind_) {
    case Kind::unsupportedMethod:
        return "RemovalError.unsupportedMethod";
    case Kind::refused:
        return "RemovalError.refused";
    case Kind::changed:
        return "RemovalError.changed";
    case Kind::contentChanged:
        return "RemovalError.contentChanged";
    }
    return "RemovalError";
}

} // namespace duruzivoza
