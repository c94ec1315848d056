#include "Store/Modules/ScanModule.h"

#include "Store/Modules/ModuleDescriptions.h"
#include "Support/Localization.h"

namespace deruzev {
namespace {

const ModuleDescription& description(ScanModule module) { return ModuleDescriptions::of(module); }

} // namespace

namespace ScanModules {

const std::array<ScanModule, 14>& allCases() {
    static const std::array<ScanModule, 14> cases = [] {
        std::array<ScanModule, 14> all{};
        const auto& descriptions = ModuleDescriptions::all();
        for (std::size_t i = 0; i < all.size() && i < descriptions.size(); ++i) {
            all[i] = descriptions[i].module;
        }
        return all;
    }();
    return cases;
}

std::optional<ScanModule> fromRawValue(std::string_view id) {
    for (const auto& entry : ModuleDescriptions::all()) {
        if (entry.id == id) {
            return entry.module;
        }
    }
    return std::nullopt;
}

std::string_view rawValue(ScanModule module) { return description(module).id; }
std::string_view symbolName(ScanModule module) { return description(module).symbol; }
std::string_view titleKey(ScanModule module) { return description(module).titleKey; }
std::string title(ScanModule module) { return duruzivoza::L(description(module).titleKey); }

} // namespace ScanModules
} // namespace deruzev
