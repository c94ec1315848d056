#include "Modules/Uninstaller/ApplicationBundle.h"

namespace duruzivoza {

std::vector<std::string> ApplicationBundle::identifiers() const {
    if (!bundleID) {
        return nestedIDs;
    }
    std::vector<std::string> all{*bundleID};
    for (const auto& nested : nestedIDs) {
        if (nested != *bundleID) {
            all.push_back(nested);
        }
    }
    return all;
}

} // namespace duruzivoza
