#include "DeruzevApp/Interface/FakeTimers.h"
#include "DeruzevApp/Interface/UninstallFixture.h"
#include "DeruzevApp/Interface/WidgetText.h"
#include "Interface/Applications/NotesList.h"
#include "Interface/Applications/UninstallBatchDetail.h"
#include "Interface/Design/Components.h"
#include "Interface/Motion/Disclosure.h"
#include "Interface/Motion/MotionPreference.h"
#include "Store/Applications/ApplicationQuitRun.h"
#include "Store/Sessions/CleanupSession.h"
#include "Store/Sessions/ScanSession.h"
#include "Store/Sessions/SelectionSession.h"
#include "Store/Text/StoreTexts.h"
#include "Support/Localization.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

using namespace deruzev;
using namespace deruzev::test;
using duruzivoza::L;
namespace UninstallGroup = duruzivoza::UninstallGroup;
using Outcome = ApplicationQuitter::Outcome;

namespace {

std::string app(const std::string& name) { return "/Applications/" + name + ".app"; }

std::vector<std::filesystem::path> paths(const std::vector<std::string>& bundles) {
    return {bundles.begin(), bundles.end()};
}

std::unique_ptr<UninstallBatchDetail> batchOf(UninstallFixture& fixture, const std::vector<std::string>& bundles,
                                              std::function<void()> onClear = {}, Timers& timers = Timers::live()) {
    auto made = std::make_unique<UninstallBatchDetail>(
        fixture.store, paths(bundles), [&fixture] { return fixture.module(); }, std::move(onClear), timers);
    made->resize(700, 800);
    return made;
}

bool batchShown(QWidget* widget, QWidget& root) { return widget != nullptr && widget->isVisibleTo(&root); }

bool runEnded(UninstallFixture& fixture, const std::vector<std::string>& bundles) {
    return std::ranges::none_of(bundles, [&](const std::string& bundle) {
        return ApplicationQuitRun::running(fixture.store, bundle) != nullptr;
    });
}

} // namespace

TEST(UninstallBatchDetail, WhileTheModuleIsAbsentOrNotReadyItMeasures) {
    struct Case {
        const char* name;
        std::optional<ModuleState> state;
    };
    for (const auto& c : std::vector<Case>{
             {"absent", std::nullopt}, {"scanning", ModuleState::scanning()}, {"stopped", ModuleState::stopped()}}) {
        SCOPED_TRACE(c.name);
        UninstallFixture fixture;
        if (c.state) {
            fixture.store.scan().setModulesForTesting({uninstallerModule({}, *c.state)});
        }
        const std::vector<std::string> bundles{app("A"), app("B")};
        auto batch = batchOf(fixture, bundles);
        EXPECT_TRUE(batchShown(batch->measuringLine(), *batch));
        for (auto* section : batch->sections()) {
            EXPECT_EQ(section->header()->caption(), qtText(L("uninstall.action.measuring")));
            section->header()->click();
            EXPECT_TRUE(section->cardIDs().empty());
            EXPECT_FALSE(batchShown(section->notesList(), *batch));
        }
        EXPECT_EQ(batch->summary(), qtText(L("uninstall.batch.count", 2)));
        EXPECT_EQ(batch->primaryButton()->text(), qtText(L("uninstall.batch.action", 2)));
        EXPECT_FALSE(batch->primaryButton()->isEnabled());
    }
}

TEST(UninstallBatchDetail, NothingSelectedCountsOnlyAndSomethingSelectedPlansEveryChosenApplication) {
    UninstallFixture fixture;
    const std::vector<std::string> bundles{app("A"), app("B")};
    ASSERT_TRUE(fixture.scan(bundles, {}));
    // A note of A's own and the caches note: shown, never counted or planned.
    auto module = *fixture.module();
    auto note = uninstallNote("A.note", app("A"), "Stays.");
    note.groupID = std::string(UninstallGroup::shared);
    module.items.push_back(note);
    fixture.store.scan().setModulesForTesting({module});
    fixture.store.selection().setSelectedItemIDsForTesting({});
    auto batch = batchOf(fixture, bundles);
    EXPECT_FALSE(batchShown(batch->measuringLine(), *batch));
    EXPECT_EQ(batch->summary(), qtText(L("uninstall.batch.count", 2)));
    EXPECT_FALSE(batch->primaryButton()->isEnabled());
    EXPECT_EQ(batch->sections()[0]->header()->caption(), qtText(L("ui.selected_count", 0, 2)));

    fixture.store.selection().setSelectedItemIDsForTesting({"A.support", "B.bundle"});
    const auto estimate = formatted(duruzivoza::EstimateTotal{200, false});
    EXPECT_EQ(batch->summary(), qtText(L("uninstall.batch.summary", 2, estimate)));
    EXPECT_EQ(batch->sections()[0]->header()->caption(), qtText(L("ui.selected_count", 1, 2)) +
                                                             QStringLiteral(" \u00B7 ") +
                                                             qtText(formatted(duruzivoza::EstimateTotal{100, false})));
    ASSERT_TRUE(batch->primaryButton()->isEnabled());
    batch->primaryButton()->click();
    ASSERT_TRUE(fixture.isReviewing());
    EXPECT_EQ(fixture.plannedIDs(), (std::vector<std::string>{"A.bundle", "A.support", "B.bundle", "B.support"}));
    EXPECT_TRUE(fixture.machine->quitCalls().empty());
}

TEST(UninstallBatchDetail, SevenApplicationsShowFiveIconsAndCountSeven) {
    UninstallFixture fixture;
    std::vector<std::string> bundles;
    for (const char* name : {"A", "B", "C", "D", "E", "F", "G"}) {
        bundles.push_back(app(name));
    }
    ASSERT_TRUE(fixture.scan(bundles, {}));
    auto batch = batchOf(fixture, bundles);
    EXPECT_EQ(batch->barIconPaths(), std::vector<std::string>(bundles.begin(), bundles.begin() + 5));
    EXPECT_EQ(batch->title()->text(), qtText(L("uninstall.batch.title", 7)));
    EXPECT_EQ(batch->primaryButton()->text(), qtText(L("uninstall.batch.action", 7)));
    EXPECT_EQ(batch->sections().size(), 7u);
}

TEST(UninstallBatchDetail, QuitsOneByOneAndAFailureBlocksThePlan) {
    UninstallFixture fixture;
    const std::vector<std::string> bundles{app("A"), app("B"), app("C")};
    ASSERT_TRUE(fixture.scan(bundles, {app("A"), app("C")}));
    fixture.machine->outcomes[app("A")].push_back(Outcome::stillRunning("A"));
    auto batch = batchOf(fixture, bundles);
    EXPECT_EQ(batch->heldOpen(), paths({app("A"), app("C")}));
    EXPECT_TRUE(batch->sections()[0]->header()->showsRunningBadge());
    EXPECT_FALSE(batch->sections()[1]->header()->showsRunningBadge());
    EXPECT_EQ(batch->primaryButton()->text(), qtText(L("uninstall.batch.quit_first", 3)));
    ASSERT_TRUE(batch->primaryButton()->isEnabled());

    batch->primaryButton()->click();
    EXPECT_TRUE(batch->isQuitting());
    EXPECT_FALSE(batch->primaryButton()->isEnabled());
    ASSERT_TRUE(runUntil([&] { return runEnded(fixture, bundles); }));
    EXPECT_FALSE(batch->isQuitting());
    EXPECT_EQ(fixture.machine->quitCalls(),
              (std::vector<std::pair<std::string, bool>>{{app("A"), false}, {app("C"), false}}));
    // Only A's card tells of its failure; no review opens.
    EXPECT_TRUE(batchShown(batch->sections()[0]->failureBanner(), *batch));
    EXPECT_EQ(batch->sections()[0]->failureText()->text(), qtText(L("uninstall.quit.still_running", "A")));
    EXPECT_TRUE(batchShown(batch->sections()[0]->forceQuitButton(), *batch));
    EXPECT_FALSE(batchShown(batch->sections()[2]->failureBanner(), *batch));
    EXPECT_TRUE(fixture.store.cleanup().cleanupPhase().isIdle());
    // The fresh reading still finds A running.
    EXPECT_EQ(batch->heldOpen(), paths({app("A")}));
    EXPECT_EQ(batch->primaryButton()->text(), qtText(L("uninstall.batch.quit_first", 3)));
    EXPECT_TRUE(batch->primaryButton()->isEnabled());

    // Forced, A goes: the run plans every chosen application and the banners go.
    batch->sections()[0]->forceQuitButton()->click();
    ASSERT_TRUE(runUntil([&] { return fixture.isReviewing(); }));
    EXPECT_EQ(fixture.machine->quitCalls().back(), (std::pair<std::string, bool>{app("A"), true}));
    EXPECT_EQ(fixture.plannedIDs(),
              (std::vector<std::string>{"A.bundle", "A.support", "B.bundle", "B.support", "C.bundle", "C.support"}));
    EXPECT_TRUE(batch->quitFailures().empty());
    EXPECT_FALSE(batchShown(batch->sections()[0]->failureBanner(), *batch));
}

TEST(UninstallBatchDetail, ForceQuitCoversEveryApplicationStillHeldOpenAndWaitsForARunningOne) {
    UninstallFixture fixture;
    const std::vector<std::string> bundles{app("A"), app("B")};
    ASSERT_TRUE(fixture.scan(bundles, {app("A"), app("B")}));
    fixture.machine->outcomes[app("A")].push_back(Outcome::stillRunning("A"));
    fixture.machine->outcomes[app("B")].push_back(Outcome::stillRunning("B"));
    auto batch = batchOf(fixture, bundles);
    batch->primaryButton()->click();
    ASSERT_TRUE(runUntil([&] { return runEnded(fixture, bundles); }));
    ASSERT_EQ(batch->quitFailures().size(), 2u);

    fixture.machine->turnstile = std::make_shared<Turnstile>();
    batch->sections()[1]->forceQuitButton()->click();
    // No second run while this one goes.
    EXPECT_FALSE(batch->sections()[0]->forceQuitButton()->isEnabled());
    EXPECT_FALSE(batch->primaryButton()->isEnabled());
    fixture.machine->turnstile->release();
    fixture.machine->turnstile->release();
    ASSERT_TRUE(runUntil([&] { return fixture.isReviewing(); }));
    const auto calls = fixture.machine->quitCalls();
    EXPECT_EQ(std::vector(calls.end() - 2, calls.end()),
              (std::vector<std::pair<std::string, bool>>{{app("A"), true}, {app("B"), true}}));
}

TEST(UninstallBatchDetail, ANotPermittedProcessGetsABannerWithoutForce) {
    UninstallFixture fixture;
    const std::vector<std::string> bundles{app("A"), app("B")};
    ASSERT_TRUE(fixture.scan(bundles, {app("A")}));
    fixture.machine->outcomes[app("A")].push_back(Outcome::notPermitted("helperd"));
    auto batch = batchOf(fixture, bundles);
    batch->primaryButton()->click();
    ASSERT_TRUE(runUntil([&] { return runEnded(fixture, bundles); }));
    auto* section = batch->sections()[0];
    EXPECT_EQ(section->failureText()->text(), qtText(L("uninstall.quit.not_permitted", "helperd")));
    EXPECT_FALSE(batchShown(section->forceQuitButton(), *batch));
    EXPECT_TRUE(fixture.store.cleanup().cleanupPhase().isIdle());
}

TEST(UninstallBatchDetail, AnOpenCardListsGroupsAndNotesTheCachesNoteOnlyWhenNothingIsRemovable) {
    UninstallFixture fixture;
    const std::vector<std::string> bundles{app("A"), app("B")};
    auto rows = applicationRows(app("A"), false);
    rows.push_back(uninstallNote("uninstall.note.caches", app("A")));
    auto bNote = uninstallNote("B.note", app("B"));
    bNote.groupID = std::string(UninstallGroup::shared);
    rows.push_back(bNote);
    rows.push_back(uninstallNote("uninstall.note.caches", app("B")));
    fixture.store.scan().setModulesForTesting({uninstallerModule(rows)});
    auto batch = batchOf(fixture, bundles);
    auto* a = batch->sections()[0];
    auto* b = batch->sections()[1];
    EXPECT_FALSE(a->isExpanded());
    EXPECT_TRUE(a->cardIDs().empty());

    // Space on the focused header opens the card.
    a->header()->setFocus();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QApplication::sendEvent(a->header(), &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QApplication::sendEvent(a->header(), &release);
    ASSERT_TRUE(a->isExpanded());
    EXPECT_TRUE(a->header()->isChevronTurned());
    EXPECT_EQ(a->cardIDs(), (std::vector<std::string>{std::string(UninstallGroup::application),
                                                      std::string(UninstallGroup::system)}));
    EXPECT_TRUE(a->notesList()->notes().empty());

    b->header()->click();
    EXPECT_EQ(b->header()->caption(), qtText(L("uninstall.gone")));
    EXPECT_TRUE(b->cardIDs().empty());
    ASSERT_EQ(b->notesList()->notes().size(), 2u);
    // The caches note never counts: B adds nothing to the items.
    EXPECT_EQ(batch->items().size(), 2u);
}

TEST(UninstallBatchDetail, ClearOnlyCallsTheClearAction) {
    UninstallFixture fixture;
    const std::vector<std::string> bundles{app("A"), app("B")};
    ASSERT_TRUE(fixture.scan(bundles, {}));
    int cleared = 0;
    auto batch = batchOf(fixture, bundles, [&] { ++cleared; });
    const auto selected = fixture.store.selection().selectedItemIDs();
    batch->clearButton()->click();
    EXPECT_EQ(cleared, 1);
    EXPECT_EQ(fixture.store.selection().selectedItemIDs(), selected);
    EXPECT_TRUE(fixture.store.cleanup().cleanupPhase().isIdle());
    EXPECT_EQ(batch->clearButton()->accessibleName(), qtText(L("uninstall.batch.clear")));
    for (auto* section : batch->sections()) {
        EXPECT_FALSE(section->header()->accessibleName().isEmpty());
    }
}

TEST(UninstallBatchDetail, ARunOutlivesItsViewAndAMemberLeavingKeepsTheOtherCards) {
    UninstallFixture fixture;
    const std::vector<std::string> bundles{app("A"), app("B"), app("C")};
    ASSERT_TRUE(fixture.scan(bundles, {app("A")}));
    auto batch = batchOf(fixture, bundles);
    batch->sections()[1]->toggle();
    auto* kept = batch->sections()[1];
    batch->setURLs(paths({app("A"), app("B")}));
    EXPECT_EQ(batch->sections()[1], kept);
    EXPECT_TRUE(kept->isExpanded());

    fixture.machine->turnstile = std::make_shared<Turnstile>();
    batch->primaryButton()->click();
    batch.reset();
    auto again = batchOf(fixture, {app("A"), app("B")});
    EXPECT_TRUE(again->isQuitting());
    fixture.machine->turnstile->release();
    ASSERT_TRUE(runUntil([&] { return fixture.isReviewing(); }));
    EXPECT_FALSE(again->isQuitting());
}

TEST(UninstallBatchDetailMotion, ACardOpensAndClosesWithItsChevronKeepingItsGroupsUntilClosed) {
    MotionPreferenceScope motion(false);
    test::FakeTimers timers;
    UninstallFixture fixture;
    const std::vector<std::string> bundles{app("A"), app("B")};
    fixture.store.scan().setModulesForTesting({uninstallerModule(applicationRows(app("A"), false))});
    auto batch = batchOf(fixture, bundles, {}, timers);
    batch->show();
    auto* a = batch->sections()[0];
    const auto snap = std::chrono::milliseconds(Brand::snap().durationMilliseconds);
    const double midway = Brand::snap().curve.valueForProgress(0.5);
    a->header()->click();
    // The chevron turns on frames: the fourth is about half way.
    timers.advanceTo(std::chrono::milliseconds(64));
    EXPECT_NEAR(a->header()->chevronAngle(), 90 * Brand::snap().curve.valueForProgress(64.0 / snap.count()), 1e-9);
    EXPECT_FALSE(a->cardIDs().empty());
    timers.advanceTo(snap);
    EXPECT_EQ(a->header()->chevronAngle(), 90);
    a->header()->click();
    timers.advanceTo(snap + snap / 2);
    EXPECT_NEAR(a->disclosure()->openness(), 1 - midway, 1e-9);
    EXPECT_FALSE(a->cardIDs().empty()) << "the groups stay while the card closes";
    timers.advanceTo(3 * snap);
    EXPECT_TRUE(a->cardIDs().empty());
    EXPECT_EQ(a->header()->chevronAngle(), 0);
}
