#include "Interface/Design/Symbols.h"
#include "Store/Cleanup/GroupSymbol.h"

#include <gtest/gtest.h>

using namespace deruzev;

TEST(GroupSymbol, EveryGroupHasItsSymbolAndEverySymbolIsDrawn) {
    const std::vector<std::pair<std::string, std::string>> table = {
        {"cache.group.xcode", "hammer"},
        {"cache.group.simulator", "iphone"},
        {"cache.group.package-managers", "shippingbox"},
        {"cache.group.system-caches", "gearshape"},
        {"cache.group.temporary", "clock.arrow.circlepath"},
        {"cache.group.notes", "info.circle"},
        {"junk.group.notes", "info.circle"},
        {"startup.group.notes", "info.circle"},
        {"security.group.notes", "info.circle"},
        {"ai.group.notes", "info.circle"},
        {"docker.group.notes", "info.circle"},
        {"browser.group.notes", "info.circle"},
        {"uninstall.group.notes", "info.circle"},
        {"project.group.notes", "info.circle"},
        {"docker.group.images", "square.3.layers.3d"},
        {"docker.group.containers", "shippingbox.fill"},
        {"docker.group.volumes", "cylinder.split.1x2"},
        {"docker.group.build-cache", "hammer.circle"},
        {"docker.group.disk-image", "externaldrive"},
        {"browser.group.safari", "globe"},
        {"browser.group.chrome", "globe"},
        {"browser.group.chromium", "circle.circle"},
        {"browser.group.brave", "globe"},
        {"browser.group.edge", "globe"},
        {"browser.group.firefox", "globe"},
        {"junk.group.trash", "trash"},
        {"junk.group.backups", "iphone.gen3"},
        {"junk.group.firmware", "arrow.down.app"},
        {"junk.group.mail", "envelope"},
        {"junk.group.downloads", "arrow.down.circle"},
        {"junk.group.installers", "shippingbox.and.arrow.backward"},
        {"ai.group.models", "cube"},
        {"ai.group.tooling", "terminal"},
        {"ai.group.records", "text.bubble"},
        {"ai.group.residue", "sparkles"},
        {"project.group.stale", "hammer"},
        {"startup.group.session", "person.badge.clock"},
        {"startup.group.machine", "building.2"},
        {"startup.group.scheduled", "calendar.badge.clock"},
        {"startup.group.leftovers", "shippingbox.and.arrow.backward"},
        {"security.group.protection", "shield.lefthalf.filled"},
        {"security.group.applications", "app.badge.checkmark"},
        {"security.group.persistence", "powerplug"},
        {"security.group.recent", "clock.badge.questionmark"},
        {"map.group.roots", "square.grid.2x2"},
        {"large.group.duplicates", "doc.on.doc"},
        {"large.group.largest", "arrow.up.left.and.arrow.down.right"},
        {"large.group.old", "calendar.badge.clock"},
        {"large.group.virtual-disks", "externaldrive.badge.questionmark"},
        {"large.group.packages", "shippingbox"},
        {"uninstall.group.application", "app.badge"},
        {"uninstall.group.shared", "person.2"},
        {"uninstall.group.system", "gearshape.2"},
        {"uninstall.group.leftovers", "shippingbox.and.arrow.backward"},
        {"memory.status", "gauge.with.dots.needle.50percent"},
        {"memory.processes", "memorychip"},
        // Not in the table: the folder.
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

TEST(GroupSymbol, TheSymbolsOfItemRowsAreDrawn) {
    for (const char* name : {"info.circle", "minus.circle", "lock.fill", "lock.open", "lock.open.fill",
                             "exclamationmark.circle", "chevron.down", "chevron.forward", "folder"}) {
        EXPECT_TRUE(Symbols::fileFor(QString::fromLatin1(name)).has_value()) << name;
    }
}
