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

TEST(GroupSymbol, TheSymbolsOfItemRowsAreDrawn) {
    for (const char* name : {"info.circle", "minus.circle", "lock.fill", "lock.open", "lock.open.fill",
                             "exclamationmark.circle", "chevron.down", "chevron.forward", "folder"}) {
        EXPECT_TRUE(Symbols::fileFor(QString::fromLatin1(name)).has_value()) << name;
    }
}
