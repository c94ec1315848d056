#include "Removal/PlannedRemoval.h"

namespace duruzivoza {

std::vector<Precondition> PlannedRemoval::unmetPreconditions() const {
    std::vector<Precondition> unmet;
    for (const auto& precondition : preconditions) {
        if (!precondition.isSatisfied) {
            unmet.push_back(precondition);
        }
    }
    return unmet;
}

} // namespace duruzivoza
