#include "DeruzevApp/Interface/GroupFixture.h"
#include "DeruzevApp/Interface/WidgetText.h"
#include "Interface/Cleanup/GroupCard.h"
#include "Interface/Cleanup/GroupCheckbox.h"
#include "Interface/Cleanup/GroupDetail.h"
#include "Interface/Cleanup/GroupDetailRoute.h"
#include "Interface/Cleanup/GroupItemsList.h"
#include "Interface/Design/Components.h"
#include "Interface/Frame/SideDetailLayout.h"
#include "Store/Sessions/ScanSession.h"
#include "Store/Sessions/SelectionSession.h"
#include "Store/Text/StoreTexts.h"
#include "Support/Localization.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QVBoxLayout>

using namespace deruzev;
using namespace deruzev::test;
using duruzivoza::CleanupItem;
using duruzivoza::L;
using duruzivoza::RemovalMethod;
using duruzivoza::RiskTier;

namespace {

void clickButton(QAbstractButton* button) { button->click(); }

void cardKey(QWidget* widget, int cardKey) {
    QKeyEvent event(QEvent::KeyPress, cardKey, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

} // namespace

TEST(GroupCheckbox, ShowsTheSelectionAndAPressNeverLandsOnMixed) {
    struct Case {
        GroupSelection before;
        Qt::CheckState shown;
        bool request;
        Qt::CheckState afterPress;
    };
    const std::vector<Case> cases = {
        {GroupSelection::none, Qt::Unchecked, true, Qt::Checked},
        {GroupSelection::partial, Qt::PartiallyChecked, true, Qt::Checked},
        {GroupSelection::all, Qt::Checked, false, Qt::Unchecked},
    };
    for (const auto& c : cases) {
        GroupCheckbox box;
        std::vector<bool> requests;
        box.setSelection(c.before, "Select all of Caches", [&](bool select) { requests.push_back(select); });
        EXPECT_EQ(box.checkState(), c.shown);
        EXPECT_TRUE(box.text().isEmpty());
        EXPECT_EQ(box.accessibleName(), "Select all of Caches");
        box.click();
        EXPECT_EQ(box.checkState(), c.afterPress);
        // A second press before the owner updates sends the same request.
        box.click();
        EXPECT_EQ(requests, (std::vector<bool>{c.request, c.request}));
    }
}

TEST(GroupCheckbox, ThePressCallsTheNewestCallback) {
    GroupCheckbox box;
    int first = 0;
    int second = 0;
    box.setSelection(GroupSelection::none, "a", [&](bool) { ++first; });
    box.setSelection(GroupSelection::none, "a", [&](bool) { ++second; });
    box.click();
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
}

TEST(GroupCard, SelectionCountsOnlySelectableItems) {
    GroupFixture fixture(
        {groupModule("cache", {groupItem("a", RiskTier::on, 10), groupItem("b", RiskTier::on, 10),
                               groupItem("c", RiskTier::off, 10), groupItem("locked", RiskTier::locked, 10)})});
    GroupCard card(fixture.store, fixture.module(), fixture.group(), false, Timers::live());
    EXPECT_EQ(GroupCard::selectableItems(fixture.store, fixture.group()).size(), 3);
    EXPECT_EQ(card.checkbox()->selection(), GroupSelection::none);

    fixture.store.selection().toggle(fixture.group().items[0]);
    EXPECT_EQ(card.checkbox()->selection(), GroupSelection::partial);
    EXPECT_EQ(card.checkbox()->checkState(), Qt::PartiallyChecked);
    // A press on the mixed box selects the rest, never the locked item.
    clickButton(card.checkbox());
    EXPECT_EQ(fixture.selected(), (std::set<std::string>{"a", "b", "c"}));
    EXPECT_EQ(card.checkbox()->selection(), GroupSelection::all);
    // A locked item that is selected but not unlocked does not count.
    fixture.store.selection().setSelectedItemIDsForTesting({"a", "b", "c", "locked"});
    EXPECT_EQ(GroupCard::selection(fixture.store, fixture.group()), GroupSelection::all);
    clickButton(card.checkbox());
    EXPECT_TRUE(fixture.store.selection().selectedItemIDs().empty());

    // Once unlocked it counts and a press selects it too.
    fixture.store.selection().unlock(fixture.group().items[3]);
    fixture.store.selection().setSelectedItemIDsForTesting({"a", "b", "c"});
    EXPECT_EQ(card.checkbox()->selection(), GroupSelection::partial);
    clickButton(card.checkbox());
    EXPECT_EQ(fixture.selected(), (std::set<std::string>{"a", "b", "c", "locked"}));
}

TEST(GroupCard, NoCheckboxWhenNothingCanBeSelected) {
    GroupFixture fixture({groupModule(
        "cache", {groupItem("info", RiskTier::info, 10), groupItem("locked", RiskTier::locked, 10),
                  groupItem("kept", RiskTier::on, 10, "cache.group.temporary", RemovalMethod::notRemovable("why"))})});
    GroupCard card(fixture.store, fixture.module(), fixture.group(), false, Timers::live());
    EXPECT_TRUE(card.checkbox()->isHidden());
    fixture.store.selection().unlock(fixture.group().items[1]);
    EXPECT_FALSE(card.checkbox()->isHidden());
}

TEST(GroupCard, TheHeaderShowsCountAndSizeFromOneByte) {
    auto partial = groupItem("partial", RiskTier::on, 2000);
    partial.isPartialMeasurement = true;
    GroupFixture fixture(
        {groupModule("cache", {groupItem("info", RiskTier::info, 99)}),
         groupModule("junk", {partial, groupItem("other", RiskTier::on, 3000, "cache.group.temporary")})});
    GroupCard empty(fixture.store, fixture.module(0), fixture.group(0), false, Timers::live());
    EXPECT_EQ(empty.headerButton()->sizeText(), std::nullopt);
    EXPECT_EQ(empty.headerButton()->countText(), qtText(L("ui.item_count", std::int64_t{1})));
    EXPECT_EQ(empty.headerButton()->symbolName(), "clock.arrow.circlepath");
    EXPECT_EQ(empty.headerButton()->accessibleName(), qtText(L("ui.group.disclose", fixture.group(0).title)));
    EXPECT_EQ(empty.checkbox()->accessibleName(), qtText(L("ui.select_group.named", fixture.group(0).title)));

    GroupCard lowerBound(fixture.store, fixture.module(1), fixture.group(1), false, Timers::live());
    EXPECT_EQ(lowerBound.headerButton()->sizeText(), qtText(formatted(duruzivoza::EstimateTotal{5000, true})));
    EXPECT_EQ(lowerBound.headerButton()->sizeText(), qtText(L("ui.at_least", formatted({5000, false}))));
}

TEST(GroupCard, WithoutARouteTheCardOpensInPlace) {
    GroupFixture fixture({groupModule("cache", {groupItem("a", RiskTier::on, 10), groupItem("b", RiskTier::on, 10)})});
    {
        // Closed without selected bytes; a press opens it over the list.
        GroupCard card(fixture.store, fixture.module(), fixture.group(), false, Timers::live());
        EXPECT_FALSE(card.isOpen());
        EXPECT_EQ(card.list(), nullptr);
        clickButton(card.headerButton());
        EXPECT_TRUE(card.isOpen());
        ASSERT_NE(card.list(), nullptr);
        EXPECT_EQ(card.list()->model()->rowCount(), 2);
        EXPECT_TRUE(card.headerButton()->isChevronTurned());
    }
    // Selected bytes open it on first display; a press closes it for good.
    fixture.store.selection().toggle(fixture.group().items[0]);
    GroupCard card(fixture.store, fixture.module(), fixture.group(), false, Timers::live());
    EXPECT_TRUE(card.isOpen());
    clickButton(card.headerButton());
    EXPECT_FALSE(card.isOpen());
    fixture.store.selection().toggle(fixture.group().items[1]);
    EXPECT_FALSE(card.isOpen());
    // Return and Space on the header press it too.
    cardKey(card.headerButton(), Qt::Key_Return);
    EXPECT_TRUE(card.isOpen());
}

TEST(GroupCard, StartsOpenOnlyOpensAndTheChoiceSurvivesARescan) {
    GroupFixture fixture({groupModule("cache", {groupItem("a", RiskTier::on, 10)})});
    GroupCard card(fixture.store, fixture.module(), fixture.group(), false, Timers::live());
    EXPECT_FALSE(card.isOpen());
    card.setStartsOpen(true);
    EXPECT_TRUE(card.isOpen());
    card.setStartsOpen(false);
    EXPECT_TRUE(card.isOpen());

    GroupCard opened(fixture.store, fixture.module(), fixture.group(), true, Timers::live());
    EXPECT_EQ(opened.isExpandedByHand(), std::optional<bool>(true));
    clickButton(opened.headerButton());
    EXPECT_FALSE(opened.isOpen());
    // A rescan that keeps the group keeps the choice, even with a selection now.
    fixture.store.scan().setModulesForTesting({groupModule("cache", {groupItem("a", RiskTier::on, 20)})});
    fixture.store.selection().toggle(fixture.group().items[0]);
    opened.setGroup(fixture.module(), fixture.group());
    EXPECT_FALSE(opened.isOpen());
}

TEST(GroupCard, WithARouteTheHeaderOpensTheDetailAndTheShownCardIsTinted) {
    GroupFixture fixture({groupModule("cache", {groupItem("a", RiskTier::on, 10)}),
                          groupModule("junk", {groupItem("b", RiskTier::on, 10)})});
    QWidget tab;
    std::vector<GroupReference> toggles;
    GroupDetailRoute route([&](const GroupReference& reference) {
        toggles.push_back(reference);
        route.setShown(GroupDetailRoute::toggled(route.shown(), reference));
    });
    GroupDetailRoute::install(&tab, &route);
    TabTint::set(&tab, Brand::labelTeal());
    auto* column = new QVBoxLayout(&tab);
    auto* cache = new GroupCard(fixture.store, fixture.module(0), fixture.group(0), false, Timers::live());
    auto* junk = new GroupCard(fixture.store, fixture.module(1), fixture.group(1), false, Timers::live());
    column->addWidget(cache);
    column->addWidget(junk);
    tab.show();
    // The same group id in two modules: two references.
    ASSERT_EQ(fixture.group(0).id, fixture.group(1).id);

    clickButton(cache->headerButton());
    EXPECT_EQ(toggles.back(), (GroupReference{"cache", fixture.group(0).id}));
    EXPECT_TRUE(cache->isShownInDetail());
    EXPECT_FALSE(junk->isShownInDetail());
    EXPECT_EQ(cache->borderColour(), Brand::labelTeal());
    EXPECT_EQ(junk->borderColour(), Brand::cardStroke());
    EXPECT_FALSE(cache->isOpen() && cache->list());
    EXPECT_EQ(cache->list(), nullptr);
    EXPECT_FALSE(cache->headerButton()->isChevronTurned());

    clickButton(junk->headerButton());
    EXPECT_EQ(route.shown(), (GroupReference{"junk", fixture.group(1).id}));
    clickButton(junk->headerButton());
    EXPECT_EQ(toggles.back(), (GroupReference{"junk", fixture.group(1).id}));
    EXPECT_EQ(route.shown(), std::nullopt);
    EXPECT_EQ(toggles.size(), 3);
}

TEST(GroupDetailRoute, ToggleClosesTheShownGroupAndSwitchesToAnother) {
    const GroupReference cache{"cache", "cache.group.temporary"};
    const GroupReference junk{"junk", "cache.group.temporary"};
    EXPECT_EQ(GroupDetailRoute::toggled(std::nullopt, cache), cache);
    EXPECT_EQ(GroupDetailRoute::toggled(cache, cache), std::nullopt);
    EXPECT_EQ(GroupDetailRoute::toggled(cache, junk), junk);
    EXPECT_EQ(GroupDetailRoute::toggled(cache, GroupReference{"cache", "cache.group.xcode"}),
              (GroupReference{"cache", "cache.group.xcode"}));
    QWidget outside;
    EXPECT_EQ(GroupDetailRoute::of(&outside), nullptr);
}

TEST(GroupDetail, TheSummaryGivesModuleCountAndTotalFromOneByte) {
    auto unmeasured = groupItem("u", RiskTier::on, std::nullopt);
    GroupFixture fixture({groupModule("cache", {groupItem("note", RiskTier::info, 50)}),
                          groupModule("junk", {groupItem("a", RiskTier::on, 3000), unmeasured})});
    const QString dot = QString::fromUtf8(" \u00B7 ");
    EXPECT_EQ(GroupDetail::summary(fixture.module(0), fixture.group(0)),
              "Title of cache" + dot + qtText(L("ui.item_count", std::int64_t{1})));
    EXPECT_EQ(GroupDetail::summary(fixture.module(1), fixture.group(1)),
              "Title of junk" + dot + qtText(L("ui.item_count", std::int64_t{2})) + dot +
                  qtText(formatted(duruzivoza::EstimateTotal{3000, true})));
}

TEST(GroupDetail, ListsTheGroupAndEscapeAsksToClose) {
    GroupFixture fixture({groupModule("cache", {groupItem("a", RiskTier::on, 10), groupItem("b", RiskTier::on, 20)})});
    GroupDetail detail(fixture.store, fixture.module(), fixture.group(), Timers::live());
    detail.resize(440, 600);
    detail.show();
    EXPECT_EQ(detail.list()->model()->rowCount(), 2);
    EXPECT_EQ(detail.header()->shownTitleLines().join(" "), qtText(fixture.group().title));
    int closes = 0;
    QObject::connect(&detail, &GroupDetail::closeRequested, [&] { ++closes; });
    cardKey(detail.list()->view(), Qt::Key_Escape);
    EXPECT_EQ(closes, 1);

    fixture.store.scan().setModulesForTesting({groupModule("cache", {groupItem("a", RiskTier::on, 10)})});
    detail.setGroup(fixture.module(), fixture.group());
    EXPECT_EQ(detail.list()->model()->rowCount(), 1);
    EXPECT_TRUE(detail.shownSummary().contains(qtText(L("ui.item_count", std::int64_t{1}))));
}

TEST(GroupCard, EveryFocusableControlOfCardsAndDetailHasAName) {
    GroupFixture fixture(
        {groupModule("cache", {groupItem("a", RiskTier::on, 10), groupItem("b", RiskTier::locked, 5)})});
    fixture.store.selection().toggle(fixture.group().items[0]);
    GroupCard card(fixture.store, fixture.module(), fixture.group(), false, Timers::live());
    GroupDetail detail(fixture.store, fixture.module(), fixture.group(), Timers::live());
    ASSERT_NE(card.list(), nullptr);
    for (QWidget* root : std::vector<QWidget*>{&card, &detail}) {
        for (auto* widget : root->findChildren<QWidget*>()) {
            if (widget->focusPolicy() != Qt::NoFocus && widget->isVisibleTo(root)) {
                EXPECT_FALSE(widget->accessibleName().isEmpty()) << widget->metaObject()->className();
            }
        }
    }
}
