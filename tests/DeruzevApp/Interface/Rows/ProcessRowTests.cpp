#include "DeruzevApp/Interface/FakeTimers.h"
#include "DeruzevApp/Interface/GroupFixture.h"
#include "DeruzevApp/Interface/WidgetText.h"
#include "Interface/Cleanup/GroupItemsList.h"
#include "Interface/Rows/ProcessRow.h"
#include "Store/Sessions/ProcessControls.h"
#include "Store/Sessions/ScanSession.h"
#include "Store/Sessions/StoreFigures.h"
#include "Support/Localization.h"

#include <gtest/gtest.h>

#include <QAction>
#include <stdexcept>

using namespace deruzev;
using namespace deruzev::test;
using duruzivoza::CleanupItem;
using duruzivoza::RemovalMethod;
using duruzivoza::ResourceDimension;
using duruzivoza::RiskTier;
using std::chrono::milliseconds;

namespace {

CleanupItem serverItem(std::string id, std::int32_t pid) {
    return groupItem(std::move(id), RiskTier::on, 10, "server.forgotten", RemovalMethod::signal(pid, 7));
}

// A process list over a store whose terminator records (or fails), on a fake clock.
struct EndingList {
    std::vector<std::int32_t> ended;
    std::optional<std::string> failure;
    FakeTimers timers;
    CleanerStore store;
    std::unique_ptr<GroupItemsList> list;

    explicit EndingList(std::vector<CleanupItem> items) : store(partsFor(*this)) {
        store.scan().setModulesForTesting({groupModule("dev-servers", std::move(items), ResourceDimension::memory)});
        list = std::make_unique<GroupItemsList>(store, store.scan().modules().at(0),
                                                store.figures().groups(store.scan().modules().at(0)).at(0),
                                                GroupItemsList::Placement::detail, timers);
        list->model()->setPressSettle(milliseconds(400));
        list->resize(560, 400);
        list->show();
        settle();
    }
    static CleanerStore::Parts partsFor(EndingList& self) {
        auto parts = quietParts({});
        parts.terminate = [&self](std::int32_t pid, std::uint64_t) {
            if (self.failure) {
                throw std::runtime_error(*self.failure);
            }
            self.ended.push_back(pid);
        };
        return parts;
    }
    GroupItemsView* view() const { return list->view(); }
    int rows() const { return list->model()->rowCount(); }
    // The items the store still lists (the list's host hands them to the list).
    std::vector<std::string> storeItems() const {
        std::vector<std::string> ids;
        for (const auto& item : store.scan().modules().at(0).items) {
            ids.push_back(item.id);
        }
        return ids;
    }
    const ProcessRow& row(std::unique_ptr<ItemRow>& holder, int index) const {
        holder = list->model()->rowAt(index);
        return dynamic_cast<const ProcessRow&>(*holder);
    }
    // A click on the End chip of row `index`.
    void clickEnd(int index) {
        std::unique_ptr<ItemRow> shown;
        const auto& process = row(shown, index);
        const QModelIndex at = list->model()->index(index);
        const QRectF rect = view()->delegate().rowRect(view()->visualRect(at), index);
        const QRectF chip = process.endChipRect(rect.width());
        clickAt(view()->viewport(), (chip.center() + rect.topLeft()).toPoint());
    }
};

} // namespace

TEST(ProcessRow, TintFollowsTheShareWithStrictBounds) {
    struct Case {
        std::optional<double> share;
        const AppearanceColor& tint;
    };
    const Case cases[] = {{std::nullopt, Brand::neutralTint()},
                          {0.0, Brand::neutralTint()},
                          {0.25, Brand::neutralTint()},
                          {0.26, Brand::labelAmber()},
                          {0.5, Brand::labelAmber()},
                          {0.51, Brand::accent()},
                          {1.0, Brand::accent()}};
    const auto item = serverItem("a", 1);
    for (const auto& c : cases) {
        EXPECT_EQ(shareTint(c.share).current(), c.tint.current()) << c.share.value_or(-1);
        const ProcessRow row(item, true, c.share);
        EXPECT_EQ(row.tint().current(), c.tint.current());
        EXPECT_EQ(row.showsMeter(), c.share.has_value());
    }
}

TEST(ProcessRow, TheListsRowHasNoMeterAndANeutralBar) {
    EndingList shown({serverItem("server", 4242)});
    std::unique_ptr<ItemRow> holder;
    const auto& row = shown.row(holder, 0);
    EXPECT_FALSE(row.showsMeter());
    EXPECT_EQ(row.tint().current(), Brand::neutralTint().current());
    EXPECT_TRUE(row.showsWarningLine() || !shown.store.scan().modules()[0].items[0].warning);
    EXPECT_EQ(row.endChipText(), qL("process.end"));
}

TEST(ProcessRow, EndArmsThenConfirmsOnlyAfterTheDoubleClickInterval) {
    EndingList shown({serverItem("server", 4242), serverItem("other", 5151)});
    ASSERT_EQ(shown.rows(), 2);
    shown.clickEnd(0);
    EXPECT_TRUE(shown.list->model()->isEndArmed("server"));
    EXPECT_FALSE(shown.list->model()->isEndArmed("other"));
    std::unique_ptr<ItemRow> holder;
    EXPECT_EQ(shown.row(holder, 0).endChipText(), qL("process.end.confirm"));
    // A second press inside the double-click interval does nothing.
    shown.timers.advanceTo(milliseconds(100));
    shown.clickEnd(0);
    EXPECT_TRUE(shown.ended.empty());
    EXPECT_TRUE(shown.list->model()->isEndArmed("server"));
    // Unconfirmed, it disarms 3 s after the last press.
    shown.timers.advanceTo(milliseconds(3099));
    EXPECT_TRUE(shown.list->model()->isEndArmed("server"));
    shown.timers.advanceTo(milliseconds(3100));
    EXPECT_FALSE(shown.list->model()->isEndArmed("server"));
    EXPECT_EQ(shown.row(holder, 0).endChipText(), qL("process.end"));

    shown.clickEnd(0);
    shown.timers.advanceTo(milliseconds(3600));
    shown.clickEnd(0);
    EXPECT_EQ(shown.ended, std::vector<std::int32_t>{4242});
    EXPECT_EQ(shown.storeItems(), std::vector<std::string>{"other"});
    EXPECT_FALSE(shown.list->model()->isEnding("server"));
}

TEST(ProcessRow, AFailedEndLeavesTheRowAndItsChipUsable) {
    EndingList shown({serverItem("server", 4242)});
    shown.failure = "the process was replaced";
    shown.clickEnd(0);
    shown.timers.advanceTo(milliseconds(500));
    shown.clickEnd(0);
    EXPECT_EQ(shown.storeItems(), std::vector<std::string>{"server"});
    EXPECT_EQ(shown.store.processes().processError(), std::optional<std::string>("the process was replaced"));
    std::unique_ptr<ItemRow> holder;
    EXPECT_TRUE(shown.row(holder, 0).isEndEnabled());
    EXPECT_FALSE(shown.list->model()->isEndArmed("server"));
}

TEST(ProcessRow, TheKeyboardGivesTheSameTwoPresses) {
    EndingList shown({serverItem("server", 4242)});
    shown.view()->setCurrentIndex(shown.list->model()->index(0));
    shown.view()->endAction()->trigger();
    EXPECT_TRUE(shown.list->model()->isEndArmed("server"));
    EXPECT_TRUE(shown.ended.empty());
    shown.timers.advanceTo(milliseconds(500));
    shown.view()->endAction()->trigger();
    EXPECT_EQ(shown.ended, std::vector<std::int32_t>{4242});
    EXPECT_TRUE(shown.storeItems().empty());
}

TEST(ProcessRow, WithoutDetailsSizeOrWarningItShowsNone) {
    auto item = serverItem("bare", 1);
    item.details.clear();
    item.reclaimableBytes.reset();
    item.warning.reset();
    const ProcessRow row(item, true);
    EXPECT_EQ(row.detailsText(), "");
    EXPECT_EQ(row.sizeText(), std::nullopt);
    EXPECT_FALSE(row.showsWarningLine());
    EXPECT_EQ(row.height(400), ProcessRow(item, false).height(400));
    EXPECT_FALSE(row.accessibleText().isEmpty());
}
