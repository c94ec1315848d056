#include "Removal/TrashError.h"

#include "Support/Localization.h"
#include "Support/SystemMessage.h"
#include "Support/ValidUtf8.h"

namespace duruzivoza {

std::string TrashError::description() const {
    std::string path = validUtf8(path_.native());
    switch (kind_) {
    case Kind::noUsableTrash:
        return L("error.trash.no_usable_trash", path);
    case Kind::infoNotWritten:
        return L("error.trash.info_not_written", path, systemMessage(errnoValue_));
    case Kind::moveFailed:
        return L("error.trash.move_failed", path, systemMessage(errnoValue_));
    case Kind::mountPoint:
        return L("error.trash.mount_point", path);
    case Kind::mountBelow:
        return L("error.trash.mount_below", path);
    }
    return L("error.trash.move_failed", path, systemMessage(errnoValue_));
}

const char* TrashError::what() const noexcept {
    switch (kind_) {
    case Kind::noUsableTrash:
        return "TrashError.noUsableTrash";
    case Kind::infoNotWritten:
        return "TrashError.infoNotWritten";
    case Kind::moveFailed:
        return "TrashError.moveFailed";
    case Kind::mountPoint:
        return "TrashError.mountPoint";
    case Kind::mountBelow:
        return "TrashError.mountBelow";
    }
    return "TrashError";
}

} // namespace duruzivoza
