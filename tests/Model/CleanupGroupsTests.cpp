#include "Model/CleanupGroups.h"
#include "Support/Localization.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

using namespace duruzivoza;

TEST(CleanupGroups, SortIndexFollowsTheDisplayOrder) {
    struct Case {
        std::optional<std::string_view> id;
        int expected;
    };
    const Case cases[] = {
        {"cache.group.xcode", 0},
        {"cache.group.system-caches", 3},
        {"docker.group.build-cache", 23},
        {"browser.group.safari", 39},
        {"browser.group.chromium", 41},
        {"memory.status", 45},
        {"memory.processes", 46},
        {"permission.denied", 50},
        {"junk.group.notes", 51},
        {"project.group.notes", 60},
        {std::nullopt, 61},
        {"server.agent-leftovers", 61},
        {"permission.notes", 61},
        {"Cache.group.xcode", 61},
        {"cache.group.xcode ", 61},
        {"", 61},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CleanupGroups::sortIndex(c.id), c.expected) << c.id.value_or("<absent>");
    }
}

TEST(CleanupGroups, TitleKeysIncludingTheExceptions) {
    struct Case {
        std::optional<std::string_view> id;
        std::string_view key;
    };
    const Case cases[] = {
        {"cache.group.xcode", "group.cache.xcode"},
        {"cache.group.package-managers", "group.cache.package_managers"},
        {"docker.group.build-cache", "group.docker.build_cache"},
        {"large.group.virtual-disks", "group.large.virtual_disks"},
        {"cache.group.system-caches", "group.cache.system"},
        {"browser.group.edge", "browser.group.edge"},
        {"browser.group.chromium", "browser.group.chromium"},
        {"browser.group.firefox", "browser.group.firefox"},
        {"large.group.notes", "group.notes"},
        {"project.group.notes", "group.notes"},
        {"memory.status", "group.memory.status"},
        {"server.forgotten", "group.server.forgotten"},
        {"server.agent-leftovers", "group.server.agent_leftovers"},
        {"permission.notes", "group.permission.notes"},
        {std::nullopt, "group.other"},
        {"Cache.group.xcode", "group.other"},
        {"cache.group.unheard-of", "group.other"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CleanupGroups::titleKey(c.id), c.key) << c.id.value_or("<absent>");
        EXPECT_EQ(CleanupGroups::title(c.id), L(c.key)) << c.id.value_or("<absent>");
    }
}

TEST(CleanupGroups, TablesAreConsistent) {
    const auto& order = CleanupGroups::displayOrder();
    std::set<std::string_view> distinct(order.begin(), order.end());
    EXPECT_EQ(distinct.size(), order.size()) << "an id listed twice would hide its second position";
    const auto& titles = CleanupGroups::titleKeys();
    for (std::size_t index = 0; index < order.size(); ++index) {
        EXPECT_EQ(titles[index].groupID, order[index]) << "every listed id has a title, in the same order";
    }
    EXPECT_EQ(CleanupGroups::memoryStatus, "memory.status");
    EXPECT_EQ(CleanupGroups::memoryProcesses, "memory.processes");
}

TEST(CleanupGroups, EveryTitleKeyHasATextInBothTables) {
    for (const char* language : {"en", "tr"}) {
        const std::filesystem::path tablePath = std::filesystem::path(DERUZEV_SOURCE_DIR) / "DuruzivOza" / "Resources" /
                                                "DuruzivOza_DuruzivOza.bundle" / (std::string(language) + ".lproj") /
                                                "Localizable.strings";
        std::ifstream file(tablePath);
        ASSERT_TRUE(file) << language;
        std::stringstream contents;
        contents << file.rdbuf();
        std::string table = contents.str();
        std::set<std::string_view> keys{CleanupGroups::otherTitleKey};
        for (const auto& entry : CleanupGroups::titleKeys()) {
            keys.insert(entry.titleKey);
        }
        for (auto key : keys) {
            EXPECT_NE(table.find("\"" + std::string(key) + "\" = \""), std::string::npos) << language << ": " << key;
        }
    }
}
