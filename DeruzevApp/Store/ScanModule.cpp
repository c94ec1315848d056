#include "Store/ScanModule.h"

#include "Support/Localization.h"

namespace deruzev {
namespace {

struct ModuleRow {
    ScanModule module;
    std::string_view id;
    std::string_view symbol;
    std::string_view titleKey;
};

constexpr std::array<ModuleRow, 14> table{{
    {ScanModule::cache, "cache", "internaldrive", "cache.module.title"},
    {ScanModule::userJunk, "user-junk", "trash", "junk.module.title"},
    {ScanModule::aiResidue, "ai-residue", "brain", "ai.module.title"},
    {ScanModule::projectArtifacts, "project-artifacts", "hammer", "project.module.title"},
    {ScanModule::docker, "docker", "cube.transparent", "docker.module.title"},
    {ScanModule::largeAndDuplicate, "large-and-duplicate", "doc.on.doc", "large.module.title"},
    {ScanModule::browserPrivacy, "browser-privacy", "globe", "browser.module.title"},
    {ScanModule::uninstaller, "uninstaller", "xmark.app", "uninstall.module.title"},
    {ScanModule::startup, "startup", "powerplug", "startup.module.title"},
    {ScanModule::security, "security", "shield.lefthalf.filled", "security.module.title"},
    {ScanModule::diskMap, "disk-map", "square.grid.2x2", "map.module.title"},
    {ScanModule::memory, "memory", "memorychip", "memory.module.title"},
    {ScanModule::devServers, "dev-servers", "network", "server.module.title"},
    {ScanModule::aiPermissions, "ai-permissions", "lock.shield", "permission.module.title"},
}};

const ModuleRow& row(ScanModule module) { return table[static_cast<std::size_t>(module)]; }

} // namespace

namespace ScanModules {

const std::array<ScanModule, 14>& allCases() {
    static const std::array<ScanModule, 14> cases = [] {
        std::array<ScanModule, 14> all{};
        for (std::size_t i = 0; i < table.size(); ++i) {
            all[i] = table[i].module;
        }
        return all;
    }();
    return cases;
}

std::optional<ScanModule> fromRawValue(std::string_view id) {
    for (const auto& entry : table) {
        if (entry.id == id) {
            return entry.module;
        }
    }
    return std::nullopt;
}

std::string_view rawValue(ScanModule module) { return row(module).id; }
std::string_view symbolName(ScanModule module) { return row(module).symbol; }
std::string_view titleKey(ScanModule module) { return row(module).titleKey; }
std::string title(ScanModule module) { return duruzivoza::L(row(module).titleKey); }

} // namespace ScanModules
} // namespace deruzev
