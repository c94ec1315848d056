#pragma once

#include "Model/ResourceDimension.h"
#include "Model/UserJunkSections.h"

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace duruzivoza {

// The fixed identity of one scan module: the values every module answers
// through the Cleaner interface. Modules take their values from here.
struct ModuleIdentity {
    std::string_view typeName{};
    std::string_view id{};
    std::string_view titleKey{};
    ResourceDimension dimension{};
    // The fixed planned groups; empty for modules without planned groups and
    // for those whose list is computed from their configuration.
    std::span<const std::string_view> plannedGroupIDs{};
    // True when the planned groups depend on the module's configuration
    // (browser-privacy: the browsers present; uninstaller: whether it has
    // targets; user-junk: its enabled sections).
    bool computesPlannedGroups = false;
    // The initial value: only the uninstaller keeps it as a field (initially
    // false); every other module answers true.
    bool joinsDimensionCleanup = true;
    bool measuresAfterScan = false;
    // True when the module sets its title once, when built, rather than
    // looking the key up on each read.
    bool storesTitle = false;
};

namespace ModuleIdentities {

namespace groups {
inline constexpr std::array<std::string_view, 3> aiPermissions{"permission.stale", "permission.granted",
                                                               "permission.denied"};
inline constexpr std::array<std::string_view, 4> aiResidue{"ai.group.models", "ai.group.tooling", "ai.group.records",
                                                           "ai.group.residue"};
inline constexpr std::array<std::string_view, 5> cache{"cache.group.xcode", "cache.group.simulator",
                                                       "cache.group.package-managers", "cache.group.system-caches",
                                                       "cache.group.temporary"};
inline constexpr std::array<std::string_view, 2> devServers{"server.agent-leftovers", "server.forgotten"};
inline constexpr std::array<std::string_view, 1> diskMap{"map.group.roots"};
inline constexpr std::array<std::string_view, 4> docker{"docker.group.images", "docker.group.containers",
                                                        "docker.group.volumes", "docker.group.build-cache"};
inline constexpr std::array<std::string_view, 3> largeAndDuplicate{"large.group.duplicates", "large.group.largest",
                                                                   "large.group.old"};
inline constexpr std::array<std::string_view, 1> projectArtifacts{"project.group.stale"};
} // namespace groups

inline constexpr ModuleIdentity aiPermissions{"AIPermissionCleaner", "ai-permissions", "permission.module.title",
                                              ResourceDimension::security, groups::aiPermissions};
inline constexpr ModuleIdentity aiResidue{"AIResidueCleaner", "ai-residue", "ai.module.title", ResourceDimension::disk,
                                          groups::aiResidue};
inline constexpr ModuleIdentity browserPrivacy{
    "BrowserPrivacyCleaner", "browser-privacy", "browser.module.title", ResourceDimension::disk, {}, true};
inline constexpr ModuleIdentity cache{
    "CacheCleaner", "cache", "cache.module.title", ResourceDimension::disk, groups::cache, false, true, false, true};
inline constexpr ModuleIdentity devServers{"DevServerCleaner", "dev-servers", "server.module.title",
                                           ResourceDimension::memory, groups::devServers};
inline constexpr ModuleIdentity diskMap{"DiskMapCleaner", "disk-map", "map.module.title", ResourceDimension::disk,
                                        groups::diskMap};
inline constexpr ModuleIdentity docker{"DockerCleaner", "docker", "docker.module.title", ResourceDimension::disk,
                                       groups::docker};
inline constexpr ModuleIdentity largeAndDuplicate{"LargeAndDuplicateCleaner",
                                                  "large-and-duplicate",
                                                  "large.module.title",
                                                  ResourceDimension::disk,
                                                  groups::largeAndDuplicate,
                                                  false,
                                                  true,
                                                  true};
inline constexpr ModuleIdentity memory{
    "MemoryCleaner", "memory", "memory.module.title", ResourceDimension::memory, {}, false, true, false, true};
inline constexpr ModuleIdentity projectArtifacts{"ProjectArtifactsCleaner",
                                                 "project-artifacts",
                                                 "project.module.title",
                                                 ResourceDimension::disk,
                                                 groups::projectArtifacts,
                                                 false,
                                                 true,
                                                 true};
inline constexpr ModuleIdentity security{
    "SecurityCleaner", "security", "security.module.title", ResourceDimension::security, {}};
inline constexpr ModuleIdentity startup{
    "StartupCleaner", "startup", "startup.module.title", ResourceDimension::startup, {}};
inline constexpr ModuleIdentity uninstaller{
    "UninstallerCleaner", "uninstaller", "uninstall.module.title", ResourceDimension::disk, {}, true, false};
inline constexpr ModuleIdentity userJunk{"UserJunkCleaner",       "user-junk", "junk.module.title",
                                         ResourceDimension::disk, {},          true};

// The fourteen modules, in table order.
std::span<const ModuleIdentity> all();

// The identity with the given module id (exact match), or null.
const ModuleIdentity* withID(std::string_view id);

// The uninstaller's planned groups: the application group first when it has
// targets, the leftovers group always.
std::vector<std::string> uninstallerPlannedGroupIDs(bool hasTargets);

// The user-junk module's planned groups for its enabled sections, tested in
// the order trash, device backups, mail, stale downloads.
std::vector<std::string> userJunkPlannedGroupIDs(UserJunkSections sections);

} // namespace ModuleIdentities

// The identity's fixed planned groups as texts.
std::vector<std::string> plannedGroupIDs(const ModuleIdentity& identity);

} // namespace duruzivoza
