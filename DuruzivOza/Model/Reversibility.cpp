#include "Model/Reversibility.h"

#include "Support/Localization.h"

namespace duruzivoza {

std::string_view labelKey(Reversibility reversibility) {
    switch (reversibility) {
    case Reversibility::full:
        return "reversibility.full";
    case Reversibility::trash:
        return "reversibility.trash";
    case Reversibility::none:
        return "reversibility.none";
    case Reversibility::propagatesToCloud:
        return "reversibility.cloud";
    }
    return "reversibility.none";
}

std::string label(Reversibility reversibility) { return L(labelKey(reversibility)); }

} // namespace duruzivoza
