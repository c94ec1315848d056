#include "Model/ResourceDimension.h"

#include "Support/Localization.h"

namespace duruzivoza {

std::string_view labelKey(ResourceDimension dimension) {
    switch (dimension) {
    case ResourceDimension::disk:
        return "dimension.disk";
    case ResourceDimension::memory:
        return "dimension.memory";
    case ResourceDimension::startup:
        return "dimension.startup";
    case ResourceDimension::security:
        return "dimension.security";
    }
    return "dimension.disk";
}

std::string label(ResourceDimension dimension) { return L(labelKey(dimension)); }

} // namespace duruzivoza
