// The first whole cleanup through the cleanup tab, by keyboard alone, against
// a private, real container engine: the registry's container cleaner, the
// store's flow, the real removal runner and log.
#include "AppComposition.h"
#include "DeruzevApp/Interface/QuietReveal.h"
#include "DeruzevApp/Support/EventLoop.h"
#include "DeruzevApp/Support/ScopedVariable.h"
#include "DeruzevApp/Support/StoreFixture.h"
#include "Interface/Cleanup/CleanupSheet.h"
#include "Interface/Cleanup/CleanupTabView.h"
#include "Interface/Cleanup/GroupCard.h"
#include "Interface/Cleanup/GroupDetail.h"
#include "Interface/Cleanup/GroupItemsList.h"
#include "Interface/Cleanup/ModuleGroupsList.h"
#include "Interface/Cleanup/PlanReviewView.h"
#include "Interface/Cleanup/TypedConfirmationField.h"
#include "Interface/Design/Components.h"
#include "Interface/Frame/CleanupBar.h"
#include "Interface/Frame/FileReveal.h"
#include "Interface/Frame/SideDetailLayout.h"
#include "Interface/Rows/ModuleBlock.h"
#include "Modules/Docker/RealEngine.h"
#include "Removal/RemovalLog.h"
#include "Store/Sessions/CleanupSession.h"
#include "Store/Sessions/ScanSession.h"
#include "Store/Sessions/SelectionSession.h"
#include "Store/Sessions/StoreFigures.h"
#include "Support/Localization.h"
#include "Support/PathIdentity.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>

using namespace deruzev;
using namespace deruzev::test;
using duruzivoza::RiskTier;

namespace {

const CleanerStore::Module* dockerRow(const CleanerStore& store) {
    for (const auto& row : store.scan().modules()) {
        if (row.id == "docker") {
            return &row;
        }
    }
    return nullptr;
}

std::optional<duruzivoza::CleanupItem> rowItem(const CleanerStore& store, const std::string& id) {
    if (const auto* row = dockerRow(store)) {
        for (const auto& found : row->items) {
            if (found.id == id) {
                return found;
            }
        }
    }
    return std::nullopt;
}

// A key pressed and let go on a widget.
void pressOn(QWidget* widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    widget->setFocus(Qt::TabFocusReason);
    QKeyEvent down(QEvent::KeyPress, key, modifiers);
    QCoreApplication::sendEvent(widget, &down);
    QKeyEvent up(QEvent::KeyRelease, key, modifiers);
    QCoreApplication::sendEvent(widget, &up);
}

} // namespace

TEST(CleanupTabRealEngine, AnUnusedImageIsUnlockedSelectedPlannedAndRemovedFromTheTab) {
    if (auto reason = duruzivoza::test::RealEngine::whyUnavailable()) {
        GTEST_SKIP() << "no private container engine: " << *reason;
    }
    duruzivoza::test::RealEngine engine;
    const auto image = engine.createImage("deruzev-tab-unused", "1", {{"marker", "unused"}});
    const auto itemID = "docker.image." + duruzivoza::PathIdentity::slug(image);

    duruzivoza::test::TemporaryFolder folder;
    ScopedVariable host("DOCKER_HOST", engine.dockerHost());
    auto log = std::make_shared<duruzivoza::RemovalLog>(folder / "log", duruzivoza::DayFormatter::shared(),
                                                        duruzivoza::systemClock());
    CompositionParts parts;
    parts.settingsFolder = folder / "settings";
    parts.homeDirectory = folder.folder("home");
    parts.removalLog = log;
    parts.storeParts = quietParts({});
    parts.makers = {{ScanModule::docker, CompositionSteps::moduleMakers().at(ScanModule::docker)}};
    auto objects = composeApplication(std::move(parts));
    auto& store = *objects.store;
    WindowState windowState(*objects.defaults);
    ASSERT_TRUE(scanToEnd(store));
    const auto found = rowItem(store, itemID);
    ASSERT_TRUE(found) << itemID;
    ASSERT_EQ(found->risk, RiskTier::locked);
    ASSERT_TRUE(found->groupID);

    CleanupTabView tab(
        store, windowState, [] {}, ActivityClock(Timers::live()), Timers::live(),
        std::make_shared<test::QuietReveal>());
    tab.resize(960, 760);
    tab.show();
    settle();

    // The image's group card: Return on its header opens the side detail.
    auto* block = tab.block("docker");
    ASSERT_NE(block, nullptr);
    auto* card = qobject_cast<GroupCard*>(qobject_cast<ModuleGroupsList*>(block->groupCards())->card(*found->groupID));
    ASSERT_NE(card, nullptr);
    pressOn(card->headerButton(), Qt::Key_Return);
    ASSERT_EQ(tab.detail(), (GroupReference{"docker", *found->groupID}));
    ASSERT_TRUE(runUntil([&] { return tab.detailLayout()->hasPanelArrived(); }, std::chrono::seconds(10)));
    auto* detail = qobject_cast<GroupDetail*>(tab.detailLayout()->detailContent());
    ASSERT_NE(detail, nullptr);

    // In the list: the image's row made current by the arrow keys, unlocked
    // through the list's unlock command, then selected with Space.
    auto* view = detail->list()->view();
    const auto& items = view->itemsModel().items();
    const auto row = std::find_if(items.begin(), items.end(), [&](const auto& item) { return item.id == itemID; });
    ASSERT_NE(row, items.end());
    pressOn(view, Qt::Key_Home);
    for (auto at = items.begin(); at != row; ++at) {
        pressOn(view, Qt::Key_Down);
    }
    ASSERT_EQ(view->currentIndex().row(), static_cast<int>(row - items.begin()));
    pressOn(view, Qt::Key_Space);
    EXPECT_FALSE(store.selection().selectedItemIDs().contains(itemID)); // locked: Space does nothing yet
    view->unlockAction()->trigger();
    EXPECT_TRUE(store.selection().unlockedItemIDs().contains(itemID));
    pressOn(view, Qt::Key_Space);
    ASSERT_TRUE(store.selection().selectedItemIDs().contains(itemID));

    // The bar plans the tab's selection.
    ASSERT_TRUE(tab.bar()->button()->isEnabled());
    pressOn(tab.bar()->button(), Qt::Key_Space);
    const auto* review = std::get_if<CleanupPhase::Review>(&store.cleanup().cleanupPhase().value);
    ASSERT_TRUE(review);
    ASSERT_EQ(review->plan.executable().size(), 1u);
    EXPECT_TRUE(review->plan.requiresTypedConfirmation());

    // The sheet takes over: the word typed in its field, Confirm pressed,
    // the run followed to its result and closed, all by keys.
    struct NoReveal final : FileReveal {
        void reveal(const std::filesystem::path&) override {}
    };
    {
        CleanupSheet sheet(store, nullptr, std::make_shared<NoReveal>());
        sheet.show();
        QApplication::setActiveWindow(&sheet);
        ASSERT_NE(sheet.review(), nullptr);
        auto* field = sheet.review()->confirmationField()->field();
        ASSERT_TRUE(runUntil([&] { return QApplication::focusWidget() == static_cast<QWidget*>(field); }));
        QTest::keyClicks(field, QString::fromStdString(duruzivoza::L("plan.confirm_word")));
        QTest::keyClick(field, Qt::Key_Tab);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(sheet.review()->confirmButton()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        ASSERT_TRUE(runUntil(
            [&] { return std::holds_alternative<CleanupPhase::Finished>(store.cleanup().cleanupPhase().value); },
            std::chrono::seconds(60)));
        EXPECT_EQ(std::get<CleanupPhase::Finished>(store.cleanup().cleanupPhase().value).result.removedCount(), 1);
        ASSERT_TRUE(
            runUntil([&] { return QApplication::focusWidget() == static_cast<QWidget*>(sheet.closeButton()); }));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_TRUE(store.cleanup().cleanupPhase().isIdle());
    }

    for (const auto& listed : engine.requestJSON("GET", "/images/json?all=1")) {
        EXPECT_NE(listed.value("Id", ""), image);
    }
    const auto days = log->history(duruzivoza::RemovalLog::allDays);
    ASSERT_EQ(days.size(), 1u);
    EXPECT_EQ(days[0].records.size(), 1u);

    // The module is measured again without the image, and the tab follows.
    ASSERT_TRUE(runUntil(
        [&] {
            return store.scan().remeasuringModuleIDs().empty() && store.scan().queuedModuleIDs().empty() &&
                   dockerRow(store)->state == ModuleState::ready() && !rowItem(store, itemID);
        },
        std::chrono::seconds(60)));
    settle();
    if (auto* list = qobject_cast<ModuleGroupsList*>(tab.block("docker")->groupCards()); list->card(*found->groupID)) {
        for (const auto& shown : store.figures().groups(*dockerRow(store))) {
            for (const auto& item : shown.items) {
                EXPECT_NE(item.id, itemID);
            }
        }
    }
    if (auto* shownDetail = qobject_cast<GroupDetail*>(tab.detailLayout()->detailContent())) {
        for (const auto& item : shownDetail->list()->view()->itemsModel().items()) {
            EXPECT_NE(item.id, itemID);
        }
    }
}
