#pragma once

#include "Modules/Uninstaller/SecretServiceReading.h"
#include "Services/LinuxApplications/LinuxApplication.h"

#include <vector>

namespace duruzivoza {

// The keyring items that name an installed application, as the keychain's
// are matched: an item names it when its label or an attribute value holds
// one of the application's identifiers (letter case aside), or, letters and
// numbers only, one of its name tokens of four characters or more.
struct SecretServiceInventory {
    // In the order given.
    static std::vector<SecretServiceItem> naming(const LinuxApplication& application,
                                                 const std::vector<SecretServiceItem>& items);
};

} // namespace duruzivoza
