#pragma once

#include "Store/Modules/ModuleSettings.h"
#include "Store/Modules/ScanModule.h"

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace duruzivoza {
class Cleaner;
}

namespace deruzev {

class Preferences;

// One cleanup group a module's cleaner makes, by the id its items carry, and
// the symbol drawn for it.
struct GroupDescription {
    std::string_view id;
    std::string_view symbol;
};

// Everything the application knows of one module, in one place: its module
// id (the raw value kept in the preferences), the key of its title, the
// symbol drawn beside it, the groups its cleaner makes, and how its cleaner
// is made. The module list, the group symbols and the registry are read from
// these descriptions.
struct ModuleDescription {
    using Make = std::function<std::shared_ptr<const duruzivoza::Cleaner>(const ModuleSettings& settings,
                                                                          const Preferences& preferences)>;

    ScanModule module;
    std::string_view id;
    std::string_view titleKey;
    std::string_view symbol;
    std::vector<GroupDescription> groups;
    // Builds the module's cleaner over the settings and the preferences of
    // the moment; called on the store's thread at every scan.
    Make make;
};

} // namespace deruzev
