#include "DeruzevApp/Support/StoreFixture.h"
#include "Store/Sessions/CleanerStore.h"
#include "Store/Sessions/ScanSession.h"
#include "Store/Sessions/SelectionSession.h"
#include "Store/Sessions/StoreFigures.h"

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

CleanerStore::Module selectionReadyRow(std::string id, std::vector<CleanupItem> items,
                                       ResourceDimension dimension = ResourceDimension::disk) {
    CleanerStore::Module row;
    row.id = std::move(id);
    row.dimension = dimension;
    row.state = ModuleState::ready();
    row.items = std::move(items);
    return row;
}

std::set<std::string> selected(const CleanerStore& store) {
    return {store.selection().selectedItemIDs().begin(), store.selection().selectedItemIDs().end()};
}

} // namespace

TEST(StoreSelection, ToggleSelectsOnlyWhatAPlanWouldCarryOutAndAlwaysDeselects) {
    CleanerStore store(quietParts({}));
    auto blocked = item("blocked", RiskTier::on, 1);
    blocked.preconditions.push_back({"quit the application first", false, {}});
    const auto signal = item("signal", RiskTier::on, 1, RemovalMethod::signal(42, 7));
    const auto startup = item("startup", RiskTier::on, 1,
                              RemovalMethod::startupSwitch("com.example.job", duruzivoza::StartupScope::user, true));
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
        EXPECT_EQ(store.selection().canSelect(c.item), c.selects) << c.item.id;
        store.selection().toggle(c.item);
        EXPECT_EQ(store.selection().selectedItemIDs().contains(c.item.id), c.selects) << c.item.id;
    }

    // Unlocking lets the same toggle select; it does not select by itself.
    const auto locked = item("locked", RiskTier::locked, 1);
    store.selection().unlock(locked);
    EXPECT_TRUE(store.selection().unlockedItemIDs().contains("locked"));
    EXPECT_FALSE(store.selection().selectedItemIDs().contains("locked"));
    store.selection().toggle(locked);
    EXPECT_TRUE(store.selection().selectedItemIDs().contains("locked"));
    int unlocks = 0;
    QObject::connect(&store.selection(), &SelectionSession::unlockedItemIDsChanged, [&] { ++unlocks; });
    store.selection().unlock(item("on", RiskTier::on, 1));
    EXPECT_EQ(unlocks, 0);
    EXPECT_FALSE(store.selection().unlockedItemIDs().contains("on"));

    // A selected row that has become blocked is still deselected.
    auto nowBlocked = item("on", RiskTier::on, 1);
    nowBlocked.preconditions.push_back({"quit the application first", false, {}});
    store.selection().toggle(nowBlocked);
    EXPECT_FALSE(store.selection().selectedItemIDs().contains("on"));
}

TEST(StoreSelection, AGroupSelectsItsSelectableRowsAndClearsThemAll) {
    CleanerStore store(quietParts({}));
    store.scan().setModulesForTesting({selectionReadyRow(
        "cache", {inGroup("a", "cache.group.temporary"), inGroup("b", "cache.group.temporary", RiskTier::locked),
                  inGroup("c", "cache.group.temporary", RiskTier::off)})});
    const auto group = store.figures().groups(ResourceDimension::disk).at(0);
    store.selection().setSelection(true, group);
    EXPECT_EQ(selected(store), (std::set<std::string>{"a", "c"}));
    store.selection().setSelectedItemIDsForTesting({"a", "b", "c", "elsewhere"});
    store.selection().setSelection(false, group);
    EXPECT_EQ(selected(store), (std::set<std::string>{"elsewhere"}));
    store.selection().setSelection(true, CleanerStore::Group{});
    EXPECT_EQ(selected(store), (std::set<std::string>{"elsewhere"}));
}

TEST(StoreSelection, ARoutineBecomesTheDimensionsWholeSelection) {
    CleanerStore store(quietParts({}));
    store.scan().setModulesForTesting(
        {selectionReadyRow("user-junk", {inGroup("trash", "junk.group.trash"), inGroup("mail", "junk.group.mail")}),
         selectionReadyRow("cache", {inGroup("xcode", "cache.group.xcode"), inGroup("tmp", "cache.group.temporary")}),
         selectionReadyRow("memory", {inGroup("held", "memory.group.x")}, ResourceDimension::memory)});
    store.selection().setSelectedItemIDsForTesting({"trash", "held"});
    EXPECT_EQ(store.selection().selectedGroupIDs(ResourceDimension::disk), (std::set<std::string>{"junk.group.trash"}));

    store.selection().applyRoutine({"cache.group.temporary", "junk.group.mail", "absent.group"},
                                   ResourceDimension::disk);
    EXPECT_EQ(selected(store), (std::set<std::string>{"tmp", "mail", "held"}));
    EXPECT_EQ(store.selection().routineGroupTitles({"junk.group.mail", "cache.group.xcode", "absent.group"},
                                                   ResourceDimension::disk),
              (std::vector<std::string>{store.figures().groups(ResourceDimension::disk)[0].title,
                                        store.figures().groups(ResourceDimension::disk)[3].title}));
    EXPECT_EQ(store.figures().groups(ResourceDimension::disk)[0].id, "cache.group.xcode");
    EXPECT_EQ(store.figures().groups(ResourceDimension::disk)[3].id, "junk.group.mail");

    store.selection().applyRoutine({}, ResourceDimension::disk);
    EXPECT_EQ(selected(store), (std::set<std::string>{"held"}));
    EXPECT_TRUE(store.selection().selectedGroupIDs(ResourceDimension::startup).empty());
}

TEST(StoreSelection, AGroupChangeIsAnnouncedOnce) {
    CleanerStore store(quietParts({}));
    store.scan().setModulesForTesting(
        {selectionReadyRow("cache", {inGroup("a", "cache.group.temporary"), inGroup("b", "cache.group.temporary"),
                                     inGroup("c", "cache.group.temporary")})});
    const auto group = store.figures().groups(ResourceDimension::disk).at(0);
    int announcements = 0;
    QObject::connect(&store.selection(), &SelectionSession::selectedItemIDsChanged, [&] { ++announcements; });
    store.selection().setSelection(true, group);
    EXPECT_EQ(announcements, 1);
    store.selection().setSelection(true, group);
    EXPECT_EQ(announcements, 1);
    store.selection().setSelection(false, group);
    EXPECT_EQ(announcements, 2);
}
