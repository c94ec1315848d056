#include "Removal/PlannedAction.h"

#include "Support/Localization.h"

namespace duruzivoza {

std::string PlannedAction::label() const {
    switch (kind_) {
    case Kind::trash:
        return L("plan.action.trash");
    case Kind::delete_:
        return L("plan.action.delete");
    case Kind::run:
    case Kind::blocked:
    case Kind::unavailableInThisVersion:
    case Kind::notRemovable:
        return text_;
    }
    return text_;
}

} // namespace duruzivoza
