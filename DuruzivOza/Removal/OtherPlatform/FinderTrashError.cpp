#include "Removal/OtherPlatform/FinderTrashError.h"

#include "Support/Localization.h"

namespace duruzivoza {

std::string FinderTrashError::description() const {
    switch (kind_) {
    case Kind::failed:
        return L("finder_trash.error.failed", detail_);
    case Kind::notAllowed:
        return L("finder_trash.error.not_allowed");
    case Kind::cancelled:
        return L("finder_trash.error.cancelled");
    }
    return L("finder_trash.error.failed", detail_);
}

const char* FinderTrashError::what() const noexcept {
    switch (kind_) {
    case Kind::failed:
        return "FinderTrashError.failed";
    case Kind::notAllowed:
        return "FinderTrashError.notAllowed";
    case Kind::cancelled:
        return "FinderTrashError.cancelled";
    }
    return "FinderTrashError";
}

} // namespace duruzivoza
