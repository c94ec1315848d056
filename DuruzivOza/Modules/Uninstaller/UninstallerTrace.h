#pragma once

#include <string>

namespace duruzivoza {

// One thing the system records of an application outside its files (a
// system extension, a plug-in, a startup job file), shown as an information
// row that says what it is and why it stays.
struct UninstallerTrace {
    // The row's id is claimed from `idPrefix` and `subject`.
    std::string idPrefix;
    std::string subject;
    std::string title;
    std::string warning;
    // The localization key of why it is not removed.
    std::string reasonKey;

    friend bool operator==(const UninstallerTrace&, const UninstallerTrace&) = default;
};

} // namespace duruzivoza
