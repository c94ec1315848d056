#pragma once

#include <string>

namespace duruzivoza {

// The ICU identifier of the locale user-facing texts are formatted in (for
// example "en_US" or "tr"): the language the string tables were chosen for,
// with the region of the POSIX locale environment where it has one.
std::string currentLocaleIdentifier();

} // namespace duruzivoza
