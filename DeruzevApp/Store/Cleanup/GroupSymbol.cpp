#include "Store/Cleanup/GroupSymbol.h"

#include "Store/Modules/ModuleDescriptions.h"

namespace deruzev::GroupSymbol {

std::string name(std::string_view groupID) {
    for (const auto& module : ModuleDescriptions::all()) {
        for (const auto& group : module.groups) {
            if (group.id == groupID) {
                return std::string(group.symbol);
            }
        }
    }
    return "folder";
}

} // namespace deruzev::GroupSymbol
