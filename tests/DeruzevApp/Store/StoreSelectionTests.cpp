#include "DeruzevApp/Support/StoreFixture.h"
#include "Store/CleanerStore.h"

#include <gtest/gtest.h>

using namespace deruzev;
using namespace deruzev::test;
using duruzivoza::CleanupItem;
using duruzivoza::RemovalMethod;
using duruzivoza::ResourceDimension;
using duruzivoza::RiskTier;

namespace {

CleanupItem inGroup(std::string id, std::string group, RiskTier risk = RiskTier::on) {
    auto made = item(std::move(id), risk, 10);
    made.groupID = std::move(group);
    return made;
}

CleanerStore::Module readyRow(std::string id, std::vector<CleanupItem> items,
                              ResourceDimension dimension = ResourceDimension::disk) {
    CleanerStore::Module row;
    row.id = std::move(id);
    row.dimension = dimension;
    row.state = ModuleState::ready();
    row.items = std::move(items);
    return row;
}

std::set<std::string> selected(const CleanerStore& store) {
    return {store.selectedItemIDs().begin(), store.selectedItemIDs().end()};
}

} // namespace

TEST(StoreSelection, ToggleSelectsOnlyWhatAPlanWouldCarryOutAndAlwaysDeselects) {
    CleanerStore store(quietParts({}));
    auto blocked = item("blocked", RiskTier::on, 1);
    blocked.preconditions.push_back({"quit the application first", false, {}});
    const auto signal = item("signal", RiskTier::on, 1, RemovalMethod::signal(42, 7));
    const auto startup = item("startup", RiskTier::on, 1,
                              RemovalMethod::startupSwitch("com.example.job", duruzivoza::LaunchdDomain::gui, true));
    struct Case {
        CleanupItem item;
        bool selects;
    };
    const Case cases[] = {
        {item("on", RiskTier::on, 1), true},
        {item("off", RiskTier::off, 1), true},
        {item("note", RiskTier::info, 1), false},
        {blocked, false},
        {signal, false},
        {startup, false},
        {item("locked", RiskTier::locked, 1), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(store.canSelect(c.item), c.selects) << c.item.id;
        store.toggle(c.item);
        EXPECT_EQ(store.selectedItemIDs().contains(c.item.id), c.selects) << c.item.id;
    }

    // Unlocking lets the same toggle select; it does not select by itself.
    const auto locked = item("locked", RiskTier::locked, 1);
    store.unlock(locked);
    EXPECT_TRUE(store.unlockedItemIDs().contains("locked"));
    EXPECT_FALSE(store.selectedItemIDs().contains("locked"));
    store.toggle(locked);
    EXPECT_TRUE(store.selectedItemIDs().contains("locked"));
    int unlocks = 0;
    QObject::connect(&store, &CleanerStore::unlockedItemIDsChanged, [&] { ++unlocks; });
    store.unlock(item("on", RiskTier::on, 1));
    EXPECT_EQ(unlocks, 0);
    EXPECT_FALSE(store.unlockedItemIDs().contains("on"));

    // A selected row that has become blocked is still deselected.
    auto nowBlocked = item("on", RiskTier::on, 1);
    nowBlocked.preconditions.push_back({"quit the application first", false, {}});
    store.toggle(nowBlocked);
    EXPECT_FALSE(store.selectedItemIDs().contains("on"));
}

TEST(StoreSelection, AGroupSelectsItsSelectableRowsAndClearsThemAll) {
    CleanerStore store(quietParts({}));
    store.setModulesForTesting({readyRow("cache", {inGroup("a", "cache.group.temporary"),
                                                   inGroup("b", "cache.group.temporary", RiskTier::locked),
                                                   inGroup("c", "cache.group.temporary", RiskTier::off)})});
    const auto group = store.groups(ResourceDimension::disk).at(0);
    store.setSelection(true, group);
    EXPECT_EQ(selected(store), (std::set<std::string>{"a", "c"}));
    store.setSelectedItemIDsForTesting({"a", "b", "c", "elsewhere"});
    store.setSelection(false, group);
    EXPECT_EQ(selected(store), (std::set<std::string>{"elsewhere"}));
    store.setSelection(true, CleanerStore::Group{});
    EXPECT_EQ(selected(store), (std::set<std::string>{"elsewhere"}));
}

TEST(StoreSelection, ARoutineBecomesTheDimensionsWholeSelection) {
    CleanerStore store(quietParts({}));
    store.setModulesForTesting(
        {readyRow("user-junk", {inGroup("trash", "junk.group.trash"), inGroup("mail", "junk.group.mail")}),
         readyRow("cache", {inGroup("xcode", "cache.group.xcode"), inGroup("tmp", "cache.group.temporary")}),
         readyRow("memory", {inGroup("held", "memory.group.x")}, ResourceDimension::memory)});
    store.setSelectedItemIDsForTesting({"trash", "held"});
    EXPECT_EQ(store.selectedGroupIDs(ResourceDimension::disk), (std::set<std::string>{"junk.group.trash"}));

    store.applyRoutine({"cache.group.temporary", "junk.group.mail", "absent.group"}, ResourceDimension::disk);
    EXPECT_EQ(selected(store), (std::set<std::string>{"tmp", "mail", "held"}));
    EXPECT_EQ(
        store.routineGroupTitles({"junk.group.mail", "cache.group.xcode", "absent.group"}, ResourceDimension::disk),
        (std::vector<std::string>{store.groups(ResourceDimension::disk)[0].title,
                                  store.groups(ResourceDimension::disk)[3].title}));
    EXPECT_EQ(store.groups(ResourceDimension::disk)[0].id, "cache.group.xcode");
    EXPECT_EQ(store.groups(ResourceDimension::disk)[3].id, "junk.group.mail");

    store.applyRoutine({}, ResourceDimension::disk);
    EXPECT_EQ(selected(store), (std::set<std::string>{"held"}));
    EXPECT_TRUE(store.selectedGroupIDs(ResourceDimension::startup).empty());
}

TEST(StoreSelection, AGroupChangeIsAnnouncedOnce) {
    CleanerStore store(quietParts({}));
    store.setModulesForTesting(
        {readyRow("cache", {inGroup("a", "cache.group.temporary"), inGroup("b", "cache.group.temporary"),
                            inGroup("c", "cache.group.temporary")})});
    const auto group = store.groups(ResourceDimension::disk).at(0);
    int announcements = 0;
    QObject::connect(&store, &CleanerStore::selectedItemIDsChanged, [&] { ++announcements; });
    store.setSelection(true, group);
    EXPECT_EQ(announcements, 1);
    store.setSelection(true, group);
    EXPECT_EQ(announcements, 1);
    store.setSelection(false, group);
    EXPECT_EQ(announcements, 2);
}
