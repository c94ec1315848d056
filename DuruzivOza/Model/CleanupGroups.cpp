#include "Model/CleanupGroups.h"

#include "Support/Localization.h"

namespace duruzivoza::CleanupGroups {

const std::array<std::string_view, displayOrderCount>& displayOrder() {
    static constexpr std::array<std::string_view, displayOrderCount> order{
        "cache.group.xcode",
        "cache.group.simulator",
        "cache.group.package-managers",
        "cache.group.system-caches",
        "cache.group.temporary",
        "junk.group.trash",
        "junk.group.backups",
        "junk.group.firmware",
        "junk.group.mail",
        "junk.group.installers",
        "junk.group.downloads",
        "ai.group.models",
        "ai.group.tooling",
        "ai.group.records",
        "ai.group.residue",
        "project.group.stale",
        "uninstall.group.application",
        "uninstall.group.shared",
        "uninstall.group.system",
        "uninstall.group.leftovers",
        "docker.group.images",
        "docker.group.containers",
        "docker.group.volumes",
        "docker.group.build-cache",
        "docker.group.disk-image",
        "startup.group.session",
        "startup.group.machine",
        "startup.group.scheduled",
        "startup.group.leftovers",
        "security.group.protection",
        "security.group.applications",
        "security.group.persistence",
        "security.group.recent",
        "large.group.duplicates",
        "large.group.largest",
        "large.group.old",
        "large.group.virtual-disks",
        "large.group.packages",
        "map.group.roots",
        "browser.group.safari",
        "browser.group.chrome",
        "browser.group.chromium",
        "browser.group.brave",
        "browser.group.edge",
        "browser.group.firefox",
        "memory.status",
        "memory.processes",
        "server.forgotten",
        "permission.stale",
        "permission.granted",
        "permission.denied",
        "junk.group.notes",
        "docker.group.notes",
        "ai.group.notes",
        "uninstall.group.notes",
        "cache.group.notes",
        "startup.group.notes",
        "security.group.notes",
        "large.group.notes",
        "browser.group.notes",
        "project.group.notes",
    };
    return order;
}

const std::array<GroupTitle, titledGroupCount>& titleKeys() {
    // Mostly "group." + module + "." + name with "-" turned into "_", but not
    // always: "cache.group.system-caches" has "group.cache.system", the
    // browsers' ids are their own keys and all notes groups share "group.notes".
    static constexpr std::array<GroupTitle, titledGroupCount> keys{{
        {"cache.group.xcode", "group.cache.xcode"},
        {"cache.group.simulator", "group.cache.simulator"},
        {"cache.group.package-managers", "group.cache.package_managers"},
        {"cache.group.system-caches", "group.cache.system"},
        {"cache.group.temporary", "group.cache.temporary"},
        {"junk.group.trash", "group.junk.trash"},
        {"junk.group.backups", "group.junk.backups"},
        {"junk.group.firmware", "group.junk.firmware"},
        {"junk.group.mail", "group.junk.mail"},
        {"junk.group.installers", "group.junk.installers"},
        {"junk.group.downloads", "group.junk.downloads"},
        {"ai.group.models", "group.ai.models"},
        {"ai.group.tooling", "group.ai.tooling"},
        {"ai.group.records", "group.ai.records"},
        {"ai.group.residue", "group.ai.residue"},
        {"project.group.stale", "group.project.stale"},
        {"uninstall.group.application", "group.uninstall.application"},
        {"uninstall.group.shared", "group.uninstall.shared"},
        {"uninstall.group.system", "group.uninstall.system"},
        {"uninstall.group.leftovers", "group.uninstall.leftovers"},
        {"docker.group.images", "group.docker.images"},
        {"docker.group.containers", "group.docker.containers"},
        {"docker.group.volumes", "group.docker.volumes"},
        {"docker.group.build-cache", "group.docker.build_cache"},
        {"docker.group.disk-image", "group.docker.disk_image"},
        {"startup.group.session", "group.startup.session"},
        {"startup.group.machine", "group.startup.machine"},
        {"startup.group.scheduled", "group.startup.scheduled"},
        {"startup.group.leftovers", "group.startup.leftovers"},
        {"security.group.protection", "group.security.protection"},
        {"security.group.applications", "group.security.applications"},
        {"security.group.persistence", "group.security.persistence"},
        {"security.group.recent", "group.security.recent"},
        {"large.group.duplicates", "group.large.duplicates"},
        {"large.group.largest", "group.large.largest"},
        {"large.group.old", "group.large.old"},
        {"large.group.virtual-disks", "group.large.virtual_disks"},
        {"large.group.packages", "group.large.packages"},
        {"map.group.roots", "group.map.roots"},
        {"browser.group.safari", "browser.group.safari"},
        {"browser.group.chrome", "browser.group.chrome"},
        {"browser.group.chromium", "browser.group.chromium"},
        {"browser.group.brave", "browser.group.brave"},
        {"browser.group.edge", "browser.group.edge"},
        {"browser.group.firefox", "browser.group.firefox"},
        {"memory.status", "group.memory.status"},
        {"memory.processes", "group.memory.processes"},
        {"server.forgotten", "group.server.forgotten"},
        {"permission.stale", "group.permission.stale"},
        {"permission.granted", "group.permission.granted"},
        {"permission.denied", "group.permission.denied"},
        {"junk.group.notes", "group.notes"},
        {"docker.group.notes", "group.notes"},
        {"ai.group.notes", "group.notes"},
        {"uninstall.group.notes", "group.notes"},
        {"cache.group.notes", "group.notes"},
        {"startup.group.notes", "group.notes"},
        {"security.group.notes", "group.notes"},
        {"large.group.notes", "group.notes"},
        {"browser.group.notes", "group.notes"},
        {"project.group.notes", "group.notes"},
        {"server.agent-leftovers", "group.server.agent_leftovers"},
        {"permission.notes", "group.permission.notes"},
    }};
    return keys;
}

int sortIndex(std::optional<std::string_view> groupID) {
    if (!groupID) {
        return static_cast<int>(displayOrderCount);
    }
    const auto& order = displayOrder();
    for (std::size_t index = 0; index < order.size(); ++index) {
        if (order[index] == *groupID) {
            return static_cast<int>(index);
        }
    }
    return static_cast<int>(displayOrderCount);
}

std::string_view titleKey(std::optional<std::string_view> groupID) {
    if (groupID) {
        for (const auto& entry : titleKeys()) {
            if (entry.groupID == *groupID) {
                return entry.titleKey;
            }
        }
    }
    return otherTitleKey;
}

std::string title(std::optional<std::string_view> groupID) { return L(titleKey(groupID)); }

} // namespace duruzivoza::CleanupGroups
