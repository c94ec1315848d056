#include "Support/CurrentLocale.h"

#include "Support/Localization.h"

namespace duruzivoza {

std::string currentLocaleIdentifier() { return Localization::localeIdentifier(); }

} // namespace duruzivoza
