#include "DeruzevApp/Interface/ModuleFixture.h"
#include "Interface/Frame/RunningCount.h"
#include "Interface/Rows/ModuleBlock.h"
#include "Store/Text/QtText.h"
#include "Store/Text/StoreTexts.h"
#include "Support/Localization.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace deruzev;
using namespace deruzev::test;
using duruzivoza::L;
using duruzivoza::ResourceDimension;
using duruzivoza::RiskTier;

TEST(ModuleBlock, TheCaptionFollowsTheStateAndDimension) {
    struct Case {
        const char* name;
        CleanerStore::Module module;
        std::optional<std::string> caption; // none: no caption text
        bool running;
    };
    auto lowerBound = groupItem("a", "g", RiskTier::on, 2000);
    lowerBound.isPartialMeasurement = true;
    auto scanning = dimensionRow("cache", ResourceDimension::disk, ModuleState::scanning());
    scanning.partialItemCount = 3;
    const Case cases[] = {
        {"nothing left",
         dimensionRow("cache", ResourceDimension::disk, ModuleState::ready(),
                      {groupItem("n", "g", RiskTier::info, 500)}),
         L("module.caption.clean"), false},
        {"bytes found",
         dimensionRow("cache", ResourceDimension::disk, ModuleState::ready(),
                      {groupItem("a", "g", RiskTier::on, 2000)}),
         L("module.caption.found", formatted({2000, false})), false},
        {"a lower bound", dimensionRow("cache", ResourceDimension::disk, ModuleState::ready(), {lowerBound}),
         L("module.caption.found", formatted({2000, true})), false},
        {"memory",
         dimensionRow("dev-servers", ResourceDimension::memory, ModuleState::ready(),
                      {groupItem("a", "g", RiskTier::on, 10)}),
         L("module.caption.found", formatted({10, false})), false},
        {"startup counts",
         dimensionRow("startup", ResourceDimension::startup, ModuleState::ready(),
                      {groupItem("a", "g", RiskTier::on, 2000)}),
         L("ui.item_count", 1LL), false},
        {"security counts", dimensionRow("security", ResourceDimension::security), L("ui.item_count", 0LL), false},
        {"the disk map counts",
         dimensionRow("disk-map", ResourceDimension::disk, ModuleState::ready(),
                      {groupItem("a", "g", RiskTier::on, 2000)}),
         L("ui.item_count", 1LL), false},
        {"scanning", scanning, std::nullopt, true},
        {"stopped", dimensionRow("cache", ResourceDimension::disk, ModuleState::stopped()), std::nullopt, false},
        {"unavailable", dimensionRow("cache", ResourceDimension::disk, ModuleState::unavailable("r")), std::nullopt,
         false},
    };
    for (const auto& c : cases) {
        ModuleFixture fixture;
        fixture.store.scan().setModulesForTesting({c.module});
        ModuleBlock block(fixture.store, c.module, std::nullopt, {}, Brand::labelBlue(), Timers::live());
        EXPECT_EQ(block.caption(), c.caption ? qtText(*c.caption) : QString()) << c.name;
        EXPECT_EQ(block.runningCount()->isShown(), c.running) << c.name;
    }
}

TEST(ModuleBlock, AnUnknownModuleTakesTheTabsTint) {
    ModuleFixture fixture;
    const auto known = dimensionRow("docker", ResourceDimension::disk);
    const auto unknown = dimensionRow("somewhere-else", ResourceDimension::disk);
    fixture.store.scan().setModulesForTesting({known, unknown});
    ModuleBlock first(fixture.store, known, std::nullopt, {}, Brand::labelBlue(), Timers::live());
    ModuleBlock second(fixture.store, unknown, std::nullopt, {}, Brand::labelBlue(), Timers::live());
    EXPECT_EQ(first.labelTint().light(), tint(ScanModule::docker).light());
    EXPECT_EQ(second.labelTint().light(), Brand::labelBlue().light());
}

// The block shows what the screen's maker made under its header, asks it
// once, for its own module and first focus, and hands it every later focus.
TEST(ModuleBlock, ShowsTheGroupCardsItsMakerMakesAndHandsThemTheFocus) {
    ModuleFixture fixture;
    const auto module = dimensionRow("dev-servers", ResourceDimension::memory, ModuleState::ready(),
                                     {groupItem("a", "server.a", RiskTier::on, 10)});
    fixture.store.scan().setModulesForTesting({module});
    std::vector<std::pair<std::string, std::optional<std::string>>> asked;
    std::vector<std::optional<std::string>> focused;
    QWidget* made = nullptr;
    GroupCardsMaker maker = [&](const CleanerStore::Module& shown, std::optional<std::string> focus) {
        asked.emplace_back(shown.id, focus);
        made = new QWidget;
        return ModuleGroupCards{made, [&](std::optional<std::string> groupID) { focused.push_back(groupID); }};
    };

    ModuleBlock block(fixture.store, module, "server.a", maker, Brand::labelBlue(), Timers::live());
    block.setFocusedGroupID("server.b");
    block.setFocusedGroupID(std::nullopt);
    fixture.store.scan().setModulesForTesting({module});

    EXPECT_EQ(asked, (std::vector<std::pair<std::string, std::optional<std::string>>>{{"dev-servers", "server.a"}}));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(block.groupCards(), made);
    EXPECT_TRUE(block.isAncestorOf(made));
    EXPECT_EQ(focused, (std::vector<std::optional<std::string>>{"server.b", std::nullopt}));

    // Without a maker, or with cards that keep their first focus, the block
    // is its header alone and a focus goes nowhere.
    ModuleBlock bare(fixture.store, module, "server.a", {}, Brand::labelBlue(), Timers::live());
    bare.setFocusedGroupID("server.b");
    EXPECT_EQ(bare.groupCards(), nullptr);
    ModuleBlock fixed(
        fixture.store, module, std::nullopt,
        [](const CleanerStore::Module&, std::optional<std::string>) {
            return ModuleGroupCards{new QWidget, {}};
        },
        Brand::labelBlue(), Timers::live());
    fixed.setFocusedGroupID("server.b");
    EXPECT_NE(fixed.groupCards(), nullptr);
}
