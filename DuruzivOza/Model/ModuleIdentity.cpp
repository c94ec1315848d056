#include "Model/ModuleIdentity.h"

namespace duruzivoza {

namespace ModuleIdentities {

namespace {
constexpr std::array<ModuleIdentity, 14> table{aiPermissions, aiResidue, browserPrivacy,    cache,   devServers,
                                               diskMap,       docker,    largeAndDuplicate, memory,  projectArtifacts,
                                               security,      startup,   uninstaller,       userJunk};
} // namespace

std::span<const ModuleIdentity> all() { return table; }

const ModuleIdentity* withID(std::string_view id) {
    for (const auto& identity : table) {
        if (identity.id == id) {
            return &identity;
        }
    }
    return nullptr;
}

std::vector<std::string> uninstallerPlannedGroupIDs(bool hasTargets) {
    if (hasTargets) {
        return {"uninstall.group.application", "uninstall.group.leftovers"};
    }
    return {"uninstall.group.leftovers"};
}

std::vector<std::string> userJunkPlannedGroupIDs(UserJunkSections sections) {
    std::vector<std::string> groupIDs;
    if (sections.contains(UserJunkSections::trash())) {
        groupIDs.emplace_back("junk.group.trash");
    }
    if (sections.contains(UserJunkSections::deviceBackups())) {
        groupIDs.emplace_back("junk.group.backups");
        groupIDs.emplace_back("junk.group.firmware");
    }
    if (sections.contains(UserJunkSections::mail())) {
        groupIDs.emplace_back("junk.group.mail");
    }
    if (sections.contains(UserJunkSections::staleDownloads())) {
        groupIDs.emplace_back("junk.group.installers");
        groupIDs.emplace_back("junk.group.downloads");
    }
    return groupIDs;
}

} // namespace ModuleIdentities

std::vector<std::string> plannedGroupIDs(const ModuleIdentity& identity) {
    return {identity.plannedGroupIDs.begin(), identity.plannedGroupIDs.end()};
}

} // namespace duruzivoza
