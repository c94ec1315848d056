#include "Interface/Design/Symbols.h"
#include "Store/Cleanup/GroupSymbol.h"
#include "Store/Modules/ModuleDescriptions.h"

#include <gtest/gtest.h>

using namespace deruzev;

TEST(GroupSymbol, EveryGroupHasItsSymbolAndEverySymbolIsDrawn) {
    // Every group a module description names: its own symbol, drawn.
    std::size_t groups = 0;
    for (const auto& module : ModuleDescriptions::all()) {
        for (const auto& group : module.groups) {
            ++groups;
            EXPECT_EQ(GroupSymbol::name(group.id), group.symbol) << group.id;
            EXPECT_TRUE(
                Symbols::fileFor(QString::fromUtf8(group.symbol.data(), static_cast<qsizetype>(group.symbol.size())))
                    .has_value())
                << group.symbol;
        }
    }
    EXPECT_GT(groups, 0u);
    const std::vector<std::pair<std::string, std::string>> table = {
        {"cache.group.xcode", "hammer"},
        {"memory.status", "gauge.with.dots.needle.50percent"},
        // Named by no description: the folder.
        {"large.group.notes", "folder"},
        {"permission.notes", "folder"},
        {"server.forgotten", "folder"},
        {"", "folder"},
        // Exact comparison: no case folding, no prefixes.
        {"Cache.group.xcode", "folder"},
        {"cache.group.xcode.more", "folder"},
    };
    for (const auto& [groupID, symbol] : table) {
        EXPECT_EQ(GroupSymbol::name(groupID), symbol) << groupID;
        EXPECT_TRUE(Symbols::fileFor(QString::fromStdString(symbol)).has_value()) << symbol;
    }
}

TEST(GroupSymbol, NewUserSeesTheSymbolsOfTheGroupTable) {
    // The table the cleanup cards are drawn from, written out here rather than
    // read from the module descriptions the code itself reads.
    const std::vector<std::pair<std::vector<std::string>, std::string>> table = {
        {{"cache.group.xcode", "project.group.stale"}, "hammer"},
        {{"cache.group.simulator"}, "iphone"},
        {{"cache.group.package-managers", "large.group.packages"}, "shippingbox"},
        {{"cache.group.system-caches"}, "gearshape"},
        {{"cache.group.temporary"}, "clock.arrow.circlepath"},
        {{"cache.group.notes", "junk.group.notes", "startup.group.notes", "security.group.notes", "ai.group.notes",
          "docker.group.notes", "browser.group.notes", "uninstall.group.notes", "project.group.notes"},
         "info.circle"},
        {{"docker.group.images"}, "square.3.layers.3d"},
        {{"docker.group.containers"}, "shippingbox.fill"},
        {{"docker.group.volumes"}, "cylinder.split.1x2"},
        {{"docker.group.build-cache"}, "hammer.circle"},
        {{"docker.group.disk-image"}, "externaldrive"},
        {{"browser.group.safari", "browser.group.chrome", "browser.group.brave", "browser.group.edge",
          "browser.group.firefox"},
         "globe"},
        {{"junk.group.trash"}, "trash"},
        {{"junk.group.backups"}, "iphone.gen3"},
        {{"junk.group.firmware"}, "arrow.down.app"},
        {{"junk.group.mail"}, "envelope"},
        {{"junk.group.downloads"}, "arrow.down.circle"},
        {{"junk.group.installers", "startup.group.leftovers", "uninstall.group.leftovers"},
         "shippingbox.and.arrow.backward"},
        {{"ai.group.models"}, "cube"},
        {{"ai.group.tooling"}, "terminal"},
        {{"ai.group.records"}, "text.bubble"},
        {{"ai.group.residue"}, "app.dashed"},
        {{"startup.group.session"}, "person.badge.clock"},
        {{"startup.group.machine"}, "building.2"},
        {{"startup.group.scheduled", "large.group.old"}, "calendar.badge.clock"},
        {{"security.group.protection"}, "shield.lefthalf.filled"},
        {{"security.group.applications"}, "app.badge.checkmark"},
        {{"security.group.persistence"}, "powerplug"},
        {{"security.group.recent"}, "clock.badge.questionmark"},
        {{"map.group.roots"}, "square.grid.2x2"},
        {{"large.group.duplicates"}, "doc.on.doc"},
        {{"large.group.largest"}, "arrow.up.left.and.arrow.down.right"},
        {{"large.group.virtual-disks"}, "externaldrive.badge.questionmark"},
        {{"uninstall.group.application"}, "app.badge"},
        {{"uninstall.group.shared"}, "person.2"},
        {{"uninstall.group.system"}, "gearshape.2"},
        {{"memory.status"}, "gauge.with.dots.needle.50percent"},
        {{"memory.processes"}, "memorychip"},
        {{"large.group.notes", "permission.notes", "permission.stale", "permission.granted", "permission.denied",
          "server.forgotten", "server.agent-leftovers"},
         "folder"},
    };
    for (const auto& [groupIDs, symbol] : table) {
        for (const auto& groupID : groupIDs) {
            EXPECT_EQ(GroupSymbol::name(groupID), symbol) << groupID;
        }
    }
}

TEST(GroupSymbol, TheSymbolsOfItemRowsAreDrawn) {
    for (const char* name : {"info.circle", "minus.circle", "lock.fill", "lock.open", "lock.open.fill",
                             "exclamationmark.circle", "chevron.down", "chevron.forward", "folder"}) {
        EXPECT_TRUE(Symbols::fileFor(QString::fromLatin1(name)).has_value()) << name;
    }
}
