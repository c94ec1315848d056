#include "Model/RemovalPreference.h"

#include "Support/Localization.h"

namespace duruzivoza {

std::string_view labelKey(RemovalPreference preference) {
    return preference == RemovalPreference::trash ? "removal.trash" : "removal.permanent";
}

std::string label(RemovalPreference preference) { return L(labelKey(preference)); }

} // namespace duruzivoza
