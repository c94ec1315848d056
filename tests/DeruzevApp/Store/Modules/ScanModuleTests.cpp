#include "Store/Modules/ScanModule.h"
#include "Store/Shell/AppTab.h"

#include <gtest/gtest.h>

#include <set>

using namespace deruzev;

TEST(ScanModule, IdsMatchExactlyAndKeepTheScanOrder) {
    EXPECT_EQ(ScanModules::allCases().size(), 14u);
    EXPECT_EQ(ScanModules::allCases().front(), ScanModule::cache);
    EXPECT_EQ(ScanModules::allCases().back(), ScanModule::aiPermissions);
    EXPECT_EQ(ScanModules::fromRawValue("large-and-duplicate"), ScanModule::largeAndDuplicate);
    for (const char* wrong : {"Docker", " docker", "docker ", ""}) {
        EXPECT_FALSE(ScanModules::fromRawValue(wrong)) << wrong;
    }
    for (auto module : ScanModules::allCases()) {
        EXPECT_EQ(ScanModules::fromRawValue(ScanModules::rawValue(module)), module);
        EXPECT_NE(ScanModules::title(module), ScanModules::titleKey(module)) << ScanModules::rawValue(module);
    }
    EXPECT_EQ(ScanModules::symbolName(ScanModule::docker), "cube.transparent");
}

TEST(AppTab, EveryModuleBelongsToExactlyOneTab) {
    std::multiset<std::string> seen;
    for (auto tab : AppTabs::allCases()) {
        for (const auto& id : AppTabs::moduleIDs(tab)) {
            seen.insert(id);
        }
        EXPECT_EQ(AppTabs::fromRawValue(AppTabs::rawValue(tab)), tab);
        EXPECT_NE(AppTabs::title(tab), AppTabs::titleKey(tab));
        EXPECT_NE(AppTabs::purpose(tab), AppTabs::purposeKey(tab));
    }
    std::multiset<std::string> expected;
    for (auto module : ScanModules::allCases()) {
        expected.insert(ScanModules::id(module));
    }
    EXPECT_EQ(seen, expected);
    EXPECT_TRUE(AppTabs::moduleIDs(AppTab::overview).empty());
    EXPECT_TRUE(AppTabs::moduleIDs(AppTab::network).empty());
    EXPECT_TRUE(AppTabs::moduleIDs(AppTab::maintenance).empty());
    EXPECT_EQ(AppTabs::moduleIDs(AppTab::space), (std::vector<std::string>{"disk-map", "large-and-duplicate"}));
    EXPECT_EQ(AppTabs::titleKey(AppTab::space), "tab.space");
    EXPECT_EQ(AppTabs::purposeKey(AppTab::space), "tab.space.purpose");
}

TEST(AppTab, AModuleOpensOnItsTabAndAnUnknownOneOnCleanup) {
    EXPECT_EQ(AppTabs::tab("dev-servers"), AppTab::memory);
    EXPECT_EQ(AppTabs::tab("ai-permissions"), AppTab::applications);
    EXPECT_EQ(AppTabs::tab(""), AppTab::cleanup);
    EXPECT_EQ(AppTabs::tab("Memory"), AppTab::cleanup);
    EXPECT_FALSE(AppTabs::fromRawValue("Overview"));
}
