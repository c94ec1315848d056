// The approval controls, the plan review and the cleanup sheet over the real
// store: plans made by hand or by the store from fake rows, a fake runner
// held at a gate where a run must stay running.
#include "DeruzevApp/Interface/QuietReveal.h"
#include "DeruzevApp/Interface/WidgetText.h"
#include "DeruzevApp/Support/EventLoop.h"
#include "DeruzevApp/Support/FakeCleaner.h"
#include "DeruzevApp/Support/StoreFixture.h"
#include "Interface/Cleanup/CleanupSheet.h"
#include "Interface/Cleanup/PlanNotes.h"
#include "Interface/Cleanup/PlanReviewView.h"
#include "Interface/Cleanup/RemovalMethodPicker.h"
#include "Interface/Cleanup/TypedConfirmationField.h"
#include "Interface/Design/Components.h"
#include "Interface/Design/DisplayPath.h"
#include "Removal/RemovalRunning.h"
#include "Store/Sessions/CleanupSession.h"
#include "Store/Sessions/SelectionSession.h"
#include "Store/Text/StoreTexts.h"
#include "Support/Localization.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <atomic>
#include <map>

using namespace deruzev;
using namespace deruzev::test;
using duruzivoza::L;
using duruzivoza::PlannedAction;
using duruzivoza::PlannedRemoval;
using duruzivoza::RemovalPlan;
using duruzivoza::RiskTier;

namespace {

PlannedRemoval entry(std::string id, PlannedAction action, std::optional<std::int64_t> bytes = 100,
                     RiskTier risk = RiskTier::on) {
    PlannedRemoval made;
    made.itemID = id;
    made.title = "Title " + id;
    made.paths = {"/home/user/" + id};
    made.action = std::move(action);
    made.estimatedBytes = bytes;
    made.risk = risk;
    made.reversibility = duruzivoza::Reversibility::trash;
    // A Trash move or a deletion the removal method decides, as for most rows.
    made.followsPreference =
        made.action.kind() == PlannedAction::Kind::trash || made.action.kind() == PlannedAction::Kind::delete_;
    return made;
}

// A command call; its label is "<program> <argument>".
duruzivoza::CallTarget call(std::string program, std::string argument) {
    duruzivoza::RemovalCommand command;
    command.executable = "/usr/bin/" + program;
    command.arguments = {std::move(argument)};
    return duruzivoza::CallTarget{duruzivoza::RemovalCall(command)};
}

RemovalPlan planOf(std::vector<PlannedRemoval> entries) {
    RemovalPlan plan;
    plan.entries = std::move(entries);
    return plan;
}

// A runner that holds every run at its gate and counts the runs.
struct HeldRunner final : duruzivoza::RemovalRunning {
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
    mutable std::atomic<int> runs{0};
    mutable std::atomic<bool> returned{false};

    duruzivoza::RemovalRunResult run(const RemovalPlan&, const ProgressHandler& reporting) const override {
        ++runs;
        reporting(duruzivoza::RemovalProgress{"/home/user/a", 0, 1});
        gate->pass({});
        returned = true;
        return {};
    }
};

struct StoreUnderReview {
    std::shared_ptr<HeldRunner> runner = std::make_shared<HeldRunner>();
    std::unique_ptr<CleanerStore> store;

    StoreUnderReview() {
        auto parts = quietParts([] { return CleanerStore::CleanerList{}; });
        parts.runner = runner;
        store = std::make_unique<CleanerStore>(parts);
    }
    ~StoreUnderReview() {
        runner->gate->open();
        runUntil([&] { return !store->cleanup().cleanupPhase().isRunning(); });
    }
    void review(RemovalPlan plan) {
        store->cleanup().setCleanupPhaseForTesting(CleanupPhase{CleanupPhase::Review{std::move(plan)}});
    }
};

std::vector<QString> noteTexts(const RemovalPlan& plan) {
    std::vector<QString> texts;
    for (const auto& note : PlanNotes::notes(plan)) {
        texts.push_back(note.text);
    }
    return texts;
}

} // namespace

TEST(ApprovalControls, NewUserSeesThePickerWheneverThePlanTrashesOrDeletes) {
    auto finder = entry("f", PlannedAction::trash());
    finder.method = duruzivoza::RemovalMethod::finderTrash();
    finder.followsPreference = false;
    // A Trash emptied for good keeps its own method.
    auto emptied = entry("e", PlannedAction::delete_());
    emptied.followsPreference = false;
    auto unknownSkipped = entry("s", PlannedAction::blocked("held"), std::nullopt);
    auto callsOnly = entry("c", PlannedAction::run("Run command"));
    callsOnly.calls = {call("tool", "clean")};
    const auto trashNote = qtText(L("plan.trash.note"));
    const auto permanentNote = qtText(L("plan.permanent.note"));
    struct Case {
        const char* name;
        RemovalPlan plan;
        bool picker;
        std::vector<QString> notes;
    };
    const Case cases[] = {
        {"calls only", planOf({callsOnly}), false, {}},
        {"nothing executable", planOf({}), false, {}},
        {"Trash, Finder and delete",
         planOf({entry("t", PlannedAction::trash()), finder, entry("d", PlannedAction::delete_())}),
         true,
         {trashNote, permanentNote}},
        {"unknown skipped estimates",
         planOf({callsOnly, unknownSkipped}),
         false,
         {qtText(L("plan.skipped.total", formatted(duruzivoza::EstimateTotal{0, true}), 1LL))}},
        {"one unestimated entry",
         planOf({entry("u", PlannedAction::delete_(), std::nullopt)}),
         true,
         {qtText(L("plan.estimate.unknown", 1LL)), permanentNote}},
        // Shown whenever something is trashed or deleted; with every entry on
        // its own method it stays, disabled, with its reason.
        {"only entries that keep their own method", planOf({emptied, finder}), true, {trashNote, permanentNote}},
    };
    StoreUnderReview s;
    for (const auto& c : cases) {
        RemovalMethodPicker picker(*s.store, c.plan);
        EXPECT_EQ(!picker.isHidden(), c.picker) << c.name;
        EXPECT_EQ(picker.control()->isEnabled(), c.plan.followsPreference()) << c.name;
        EXPECT_EQ(!picker.fixedReason()->isHidden(), !c.plan.followsPreference()) << c.name;
        EXPECT_EQ(noteTexts(c.plan), c.notes) << c.name;
        PlanNotes notes(c.plan);
        EXPECT_EQ(notes.shownNotes().size(), c.notes.size()) << c.name;
        EXPECT_EQ(!notes.isHidden(), !c.notes.empty()) << c.name;
    }
    EXPECT_TRUE(
        noteTexts(cases[3].plan).front().contains(qtText(L("ui.at_least", formatted(duruzivoza::EstimateTotal{})))))
        << "a skipped total of unknown estimates is a lower bound";
}

TEST(ApprovalControls, TheFieldAsksOnlyForLockedEntries) {
    const auto locked = [](std::string id) {
        return entry(std::move(id), PlannedAction::trash(), 1, RiskTier::locked);
    };
    TypedConfirmationField three(planOf({locked("a"), locked("b"), locked("c"), entry("d", PlannedAction::trash())}));
    EXPECT_FALSE(three.isHidden());
    EXPECT_EQ(three.prompt()->text(), qtText(L("plan.confirm_word.prompt.locked", 3LL, L("plan.confirm_word"))));
    EXPECT_EQ(three.field()->accessibleName(), three.prompt()->text());
    EXPECT_EQ(three.field()->placeholderText(), qtText(L("plan.confirm_word")));
    EXPECT_EQ(three.field()->width(), 160);
    EXPECT_EQ(three.prompt()->textFormat(), Qt::PlainText);

    TypedConfirmationField none(planOf({entry("d", PlannedAction::trash())}), QStringLiteral("typed anyway"));
    EXPECT_TRUE(none.isHidden());
    // A locked entry that cannot run asks for nothing.
    TypedConfirmationField skipped(planOf({entry("b", PlannedAction::blocked("no"), 1, RiskTier::locked)}));
    EXPECT_TRUE(skipped.isHidden());
}

TEST(PlanReview, ConfirmFollowsTheTypedWordAndNothingElse) {
    const auto word = qtText(L("plan.confirm_word"));
    const auto locked = planOf({entry("a", PlannedAction::trash(), 1, RiskTier::locked)});
    struct Case {
        const char* name;
        RemovalPlan plan;
        QString typed;
        bool enabled;
    };
    const Case cases[] = {
        {"no lock", planOf({entry("a", PlannedAction::trash())}), "", true},
        {"lock, nothing typed", locked, "", false},
        {"lock, a wrong word", locked, "remove me", false},
        {"lock, other case", locked, word.toLower(), true},
        {"lock, blanks and a line break around it", locked, "  " + word + "\n", true},
        {"nothing executable", planOf({entry("b", PlannedAction::blocked("no"))}), "", false},
    };
    for (const auto& c : cases) {
        StoreUnderReview s;
        s.review(c.plan);
        PlanReviewView review(*s.store, c.plan);
        review.show();
        if (!c.typed.isEmpty()) {
            QTest::keyClicks(review.confirmationField()->field(), c.typed.trimmed());
            if (c.typed != c.typed.trimmed()) {
                review.confirmationField()->field()->setText(c.typed);
                emit review.confirmationField()->field()->textEdited(c.typed);
            }
        }
        EXPECT_EQ(review.confirmButton()->isEnabled(), c.enabled) << c.name;
        EXPECT_EQ(review.typedConfirmation(), c.typed) << c.name;
    }
}

TEST(PlanReview, SwitchingToPermanentReplansAndKeepsTheTypedText) {
    StoreUnderReview s;
    auto locked = item("lock.a", RiskTier::locked, 10);
    auto other = item("b", RiskTier::on, 20);
    s.store->selection().setSelectedItemIDsForTesting({"lock.a", "b"});
    s.store->cleanup().plan({locked, other});
    const auto* review = std::get_if<CleanupPhase::Review>(&s.store->cleanup().cleanupPhase().value);
    ASSERT_NE(review, nullptr);
    ASSERT_EQ(review->plan.lockedCount(), 1);
    CleanupSheet sheet(*s.store, nullptr, std::make_shared<QuietReveal>());
    sheet.show();
    auto* shown = sheet.review();
    ASSERT_NE(shown, nullptr);
    QTest::keyClicks(shown->confirmationField()->field(), "rem");
    ASSERT_FALSE(shown->picker()->isHidden());
    EXPECT_EQ(PlanNotes::notes(shown->plan()).size(), 1u) << "the Trash note only";

    shown->picker()->control()->choose(RemovalMethodPicker::segmentIndex(duruzivoza::RemovalPreference::permanent));
    EXPECT_EQ(s.store->cleanup().plannedMethod(), duruzivoza::RemovalPreference::permanent);
    ASSERT_EQ(sheet.review(), shown) << "the same review screen";
    EXPECT_TRUE(shown->plan().deletesAnythingPermanently());
    // A locked row is never deleted for good: it still goes to the Trash.
    EXPECT_TRUE(shown->plan().movesAnythingToTheTrash());
    EXPECT_EQ(noteTexts(shown->plan()), (std::vector{qtText(L("plan.trash.note")), qtText(L("plan.permanent.note"))}));
    EXPECT_EQ(shown->confirmationField()->field()->text(), "rem");
    EXPECT_EQ(shown->picker()->control()->selectedIndex(),
              RemovalMethodPicker::segmentIndex(duruzivoza::RemovalPreference::permanent));
    QTest::keyClicks(shown->confirmationField()->field(), qtText(L("plan.confirm_word")).mid(3));
    EXPECT_TRUE(shown->confirmButton()->isEnabled());
}

TEST(PlanReview, RowsShowWhatWillRunAndWhyTheRestWillNot) {
    const std::filesystem::path home = "/home/u";
    auto partial = entry("p", PlannedAction::trash(), 5000);
    partial.isPartialMeasurement = true;
    auto paths = entry("three", PlannedAction::delete_());
    paths.paths = {"/home/u/x", "/home/u/y", "/home/u/z"};
    auto calls = entry("calls", PlannedAction::run("Run command"));
    calls.calls = {call("tool", "prune"), call("tool", "gc")};
    auto none = entry("none", PlannedAction::trash());
    none.paths = {};
    auto blocked = entry("blocked", PlannedAction::blocked("It is in use."), std::nullopt);
    duruzivoza::Precondition unmet;
    unmet.statement = "The program is not running.";
    unmet.isSatisfied = false;
    auto blockedByPrecondition = entry("held", PlannedAction::blocked("x"), std::nullopt);
    blockedByPrecondition.preconditions = {unmet};
    auto unavailable = entry("gone", PlannedAction::unavailableInThisVersion("Not in this version."));
    auto warned = entry("warned", PlannedAction::trash(), 1, RiskTier::off);
    warned.warning = "Think twice.";

    const auto unknownExecutable = PlanRowContent::of(entry("u", PlannedAction::trash(), std::nullopt), home);
    EXPECT_EQ(unknownExecutable.estimate, "?");
    EXPECT_EQ(unknownExecutable.estimateTone, PlanRowContent::Tone::primary);
    const auto blockedRow = PlanRowContent::of(blocked, home);
    EXPECT_EQ(blockedRow.estimate, "?");
    EXPECT_EQ(blockedRow.estimateTone, PlanRowContent::Tone::secondary);
    EXPECT_EQ(blockedRow.reasons, std::vector{QStringLiteral("It is in use.")}) << "a blocked entry says why";
    EXPECT_FALSE(blockedRow.actionLine);
    EXPECT_EQ(PlanRowContent::of(blockedByPrecondition, home).reasons, std::vector{qtText(unmet.statement)});
    EXPECT_EQ(PlanRowContent::of(unavailable, home).actionLine->text, "Not in this version.");

    const auto partialRow = PlanRowContent::of(partial, home);
    EXPECT_EQ(partialRow.estimate, qtText(formatted(duruzivoza::EstimateTotal{5000, true})));
    EXPECT_EQ(partialRow.partialNote, qtText(L("ui.partial_measurement")));
    EXPECT_FALSE(PlanRowContent::of(entry("whole", PlannedAction::trash()), home).partialNote);

    const auto pathRow = PlanRowContent::of(paths, home);
    EXPECT_EQ(pathRow.firstTarget, DisplayPath::of("/home/u/x", home));
    EXPECT_EQ(pathRow.targetCount, qtText(L("plan.path_count", 3LL)));
    EXPECT_EQ(pathRow.targets.size(), 3u);
    EXPECT_FALSE(PlanRowContent::of(partial, home).targetCount) << "one path, no count";
    EXPECT_FALSE(PlanRowContent::of(none, home).firstTarget) << "no path, no path line";
    const auto callRow = PlanRowContent::of(calls, home);
    EXPECT_EQ(callRow.firstTarget, "tool prune") << "the call, as the progress names it";
    EXPECT_EQ(callRow.targetCount, qtText(L("plan.call_count", 2LL)));
    EXPECT_EQ(PlanRowContent::of(warned, home).warning->tone, PlanRowContent::Tone::primary);

    const auto accessible = pathRow.accessibleText();
    for (const auto& part : {pathRow.title, pathRow.badge, *pathRow.firstTarget, pathRow.estimate}) {
        EXPECT_TRUE(accessible.contains(part)) << part.toStdString();
    }
    EXPECT_TRUE(PlanRowContent::of(blockedByPrecondition, home).accessibleText().contains(qtText(unmet.statement)));
}

TEST(PlanReview, EmptySectionsAreHiddenAndAnAllBlockedPlanCannotBeConfirmed) {
    StoreUnderReview s;
    const auto allBlocked = planOf(
        {entry("b", PlannedAction::blocked("no")), entry("n", PlannedAction::notRemovable("nothing to remove"))});
    s.review(allBlocked);
    PlanReviewView review(*s.store, allBlocked);
    auto* model = review.model();
    std::vector<QString> rows;
    for (int row = 0; row < model->rowCount(); ++row) {
        if (model->kind(row) != PlanReviewModel::RowKind::entry) {
            rows.push_back(model->rowText(row));
        }
    }
    EXPECT_EQ(rows, (std::vector{qtText(L("plan.empty")), qtText(L("plan.section.blocked")),
                                 qtText(L("plan.section.unavailable"))}));
    EXPECT_FALSE(review.confirmButton()->isEnabled());
    review.cancelButton()->click();
    EXPECT_TRUE(s.store->cleanup().cleanupPhase().isIdle());

    // Only executable entries: one section, no empty note.
    PlanReviewModel only("/home/user");
    only.setPlan(planOf({entry("a", PlannedAction::trash())}));
    ASSERT_EQ(only.rowCount(), 2);
    EXPECT_EQ(only.rowText(0), qtText(L("plan.section.executable")));
    EXPECT_EQ(only.flags(only.index(0)), Qt::NoItemFlags) << "titles take no focus";
}

TEST(PlanReview, AnEntryWithSeveralPathsUnfoldsByMouseAndKeyboard) {
    StoreUnderReview s;
    auto three = entry("three", PlannedAction::trash());
    three.paths = {"/home/user/a", "/home/user/b", "/home/user/c"};
    const auto plan = planOf({entry("one", PlannedAction::trash()), three});
    s.review(plan);
    PlanReviewView review(*s.store, plan);
    review.resize(580, 500);
    review.show();
    auto* list = review.list();
    auto* model = review.model();
    const int row = 2;
    ASSERT_EQ(model->kind(row), PlanReviewModel::RowKind::entry);
    const int folded = list->sizeHintForRow(row);
    list->setCurrentIndex(model->index(row));
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_TRUE(model->isUnfolded(row));
    EXPECT_GT(list->sizeHintForRow(row), folded + 2 * 10) << "every path listed";
    QTest::keyClick(list, Qt::Key_Left);
    EXPECT_FALSE(model->isUnfolded(row));
    QTest::keyClick(list, Qt::Key_Right);
    EXPECT_TRUE(model->isUnfolded(row));
    const QRect at = list->visualRect(model->index(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at.center());
    EXPECT_FALSE(model->isUnfolded(row));
    // A single path never unfolds.
    list->setCurrentIndex(model->index(1));
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_FALSE(model->isUnfolded(1));
}

TEST(DisplayPath, TheHomeReadsTildeAndOutsideTextShowsAsEscapes) {
    const std::filesystem::path home = "/home/u";
    const QString open(QChar(0x2068));
    const QString close(QChar(0x2069));
    struct Case {
        std::string path;
        QString shown;
    };
    const Case cases[] = {
        {"/home/u", "~"},
        {"/home/u/x", "~/x"},
        {"/home/ux/y", "/home/ux/y"},
        {"/tmp/a\nb", "/tmp/a\\u{000A}b"},
        {"/tmp/\xE2\x80\xAEgpj.exe", "/tmp/\\u{202E}gpj.exe"},
        {"/tmp/\xE2\x81\xA6x", "/tmp/\\u{2066}x"},
        {"/tmp/\xFFz", "/tmp/\\x{FF}z"},
        {"/tmp/çğü", "/tmp/çğü"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DisplayPath::of(c.path, home), open + c.shown + close) << c.path;
    }
}

TEST(DisplayPath, ASentenceKeepsTheIsolatesItPairedAndEscapesTheRest) {
    struct Case {
        std::string text;
        QString shown;
    };
    const Case cases[] = {
        {"at \u2068~/a\u2069 and \u2066/b\u2069", "at \u2068~/a\u2069 and \u2066/b\u2069"},
        {"\u2068\u2067a\u2069\u2069", "\u2068\u2067a\u2069\u2069"},
        // A closing one too many, or an opening one never closed, is escaped.
        {"\u2068~/x\u2069y\u2069", "\u2068~/x\u2069y\\u{2069}"},
        {"\u2068open", "\\u{2068}open"},
        {"\u2069\u2068", "\\u{2069}\\u{2068}"},
        // Anything else inside is escaped as in a path.
        {"\u2068a\u202Eb\n\u2069", "\u2068a\\u{202E}b\\u{000A}\u2069"},
        {"\xFFz", "\\x{FF}z"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DisplayPath::visibleSentence(c.text), c.shown) << c.text;
    }
}

TEST(PlanReview, ReturnNeverConfirmsEscapeCancelsAndTwoConfirmsRunOnce) {
    StoreUnderReview s;
    const auto plan = planOf({entry("a", PlannedAction::trash(), 1, RiskTier::locked)});
    s.review(plan);
    CleanupSheet sheet(*s.store, nullptr, std::make_shared<QuietReveal>());
    sheet.show();
    auto* review = sheet.review();
    ASSERT_NE(review, nullptr);
    auto* field = review->confirmationField()->field();
    EXPECT_EQ(QApplication::focusWidget() == nullptr || QApplication::focusWidget() == field, true);
    QTest::keyClicks(field, qtText(L("plan.confirm_word")));
    QTest::keyClick(field, Qt::Key_Return);
    QTest::keyClick(field, Qt::Key_Enter);
    settle();
    EXPECT_EQ(s.runner->runs, 0);
    EXPECT_TRUE(std::holds_alternative<CleanupPhase::Review>(s.store->cleanup().cleanupPhase().value));
    ASSERT_TRUE(review->confirmButton()->isEnabled());
    review->confirm();
    review->confirm();
    review->confirmButton()->click();
    EXPECT_TRUE(runUntil([&] { return s.store->cleanup().cleanupPhase().isRunning() && s.runner->runs == 1; }));
    settle();
    EXPECT_EQ(s.runner->runs, 1) << "the plan runs once";

    // Escape in review closes the cleanup.
    StoreUnderReview t;
    t.review(plan);
    CleanupSheet other(*t.store, nullptr, std::make_shared<QuietReveal>());
    other.show();
    QTest::keyClick(other.review()->list(), Qt::Key_Escape);
    EXPECT_TRUE(t.store->cleanup().cleanupPhase().isIdle());
}

TEST(PlanReview, AWrongWordGivenToTheStoreRemovesNothing) {
    StoreUnderReview s;
    s.review(planOf({entry("a", PlannedAction::trash(), 1, RiskTier::locked)}));
    bool done = false;
    s.store->cleanup().confirmCleanup("not the word", [&] { done = true; });
    EXPECT_TRUE(done);
    EXPECT_TRUE(std::holds_alternative<CleanupPhase::Review>(s.store->cleanup().cleanupPhase().value));
    settle();
    EXPECT_EQ(s.runner->runs, 0);
}

TEST(CleanupSheet, FixedSizeOneScreenPerPhaseAndNoDismissalWhileRunning) {
    StoreUnderReview s;
    std::vector<PlannedRemoval> many;
    for (int i = 0; i < 5000; ++i) {
        many.push_back(entry("e" + std::to_string(i), PlannedAction::trash()));
    }
    s.review(planOf(many));
    CleanupSheet sheet(*s.store, nullptr, std::make_shared<QuietReveal>());
    sheet.show();
    settle();
    EXPECT_EQ(sheet.size(), QSize(620, 560));
    EXPECT_EQ(sheet.windowModality(), Qt::WindowModal);
    ASSERT_NE(sheet.review(), nullptr);
    EXPECT_EQ(sheet.review()->model()->rowCount(), 5001);

    // A store call made elsewhere redraws it.
    s.store->cleanup().confirmCleanup("");
    ASSERT_TRUE(runUntil([&] { return sheet.review() == nullptr && sheet.closeButton() == nullptr; }));
    EXPECT_EQ(sheet.size(), QSize(620, 560));
    sheet.reject();
    sheet.close();
    QTest::keyClick(&sheet, Qt::Key_Escape);
    EXPECT_TRUE(s.store->cleanup().cleanupPhase().isRunning());
    EXPECT_TRUE(sheet.isVisible());

    s.runner->gate->open();
    ASSERT_TRUE(runUntil(
        [&] { return std::holds_alternative<CleanupPhase::Finished>(s.store->cleanup().cleanupPhase().value); }));
    ASSERT_NE(sheet.closeButton(), nullptr);
    QTest::keyClick(&sheet, Qt::Key_Escape);
    EXPECT_TRUE(s.store->cleanup().cleanupPhase().isIdle());
}

TEST(CleanupSheet, NewUserKeyboardCtrlWClosesItAsEscapeDoesButNeverWhileRunning) {
    StoreUnderReview s;
    s.review(planOf({entry("a", PlannedAction::trash())}));
    CleanupSheet sheet(*s.store, nullptr, std::make_shared<QuietReveal>());
    sheet.show();
    settle();
    ASSERT_NE(sheet.review(), nullptr);
    QTest::keyClick(&sheet, Qt::Key_W, Qt::ControlModifier);
    EXPECT_TRUE(s.store->cleanup().cleanupPhase().isIdle()) << "the review is dismissed";

    s.review(planOf({entry("b", PlannedAction::trash())}));
    CleanupSheet running(*s.store, nullptr, std::make_shared<QuietReveal>());
    running.show();
    settle();
    s.store->cleanup().confirmCleanup("");
    ASSERT_TRUE(runUntil([&] { return running.review() == nullptr; }));
    QTest::keyClick(&running, Qt::Key_W, Qt::ControlModifier);
    EXPECT_TRUE(s.store->cleanup().cleanupPhase().isRunning());
    EXPECT_TRUE(running.isVisible());
    s.runner->gate->open();
    ASSERT_TRUE(runUntil(
        [&] { return std::holds_alternative<CleanupPhase::Finished>(s.store->cleanup().cleanupPhase().value); }));
    QTest::keyClick(&running, Qt::Key_W, Qt::ControlModifier);
    EXPECT_TRUE(s.store->cleanup().cleanupPhase().isIdle());
}

// Every control of the review is one of the design's own: the method switch
// the shared segmented control, Cancel and the confirm button capsules; a
// plan that deletes anything for good is confirmed in the danger colour.
TEST(PlanReview, ItsControlsAreTheSharedComponentsAndAPermanentDeletionConfirmsInDanger) {
    StoreUnderReview s;
    s.store->selection().setSelectedItemIDsForTesting({"a"});
    s.store->cleanup().plan({item("a", RiskTier::on, 10)});
    CleanupSheet sheet(*s.store, nullptr, std::make_shared<QuietReveal>());
    sheet.show();
    auto* shown = sheet.review();
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->findChildren<QPushButton*>().empty());
    EXPECT_TRUE(shown->findChildren<QRadioButton*>().empty());
    ASSERT_NE(shown->picker()->control(), nullptr);
    EXPECT_EQ(shown->picker()->control()->titles().size(), 2);
    auto* cancel = qobject_cast<CapsuleButton*>(shown->cancelButton());
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->capsuleStyle(), CapsuleStyle::secondary);
    auto* confirm = qobject_cast<CapsuleButton*>(shown->confirmButton());
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->capsuleStyle(), CapsuleStyle::primary) << "to the Trash";

    shown->picker()->control()->choose(RemovalMethodPicker::segmentIndex(duruzivoza::RemovalPreference::permanent));
    ASSERT_TRUE(shown->plan().deletesAnythingPermanently());
    EXPECT_EQ(confirm->capsuleStyle(), CapsuleStyle::destructive);
    shown->picker()->control()->choose(RemovalMethodPicker::segmentIndex(duruzivoza::RemovalPreference::trash));
    EXPECT_EQ(confirm->capsuleStyle(), CapsuleStyle::primary);
}

// The sheet belongs to the main window: no minimise or maximise control,
// centred at the top of the window and moved along with it.
TEST(CleanupSheet, IsAWindowModalSheetThatMovesWithItsWindow) {
    StoreUnderReview s;
    s.store->selection().setSelectedItemIDsForTesting({"a"});
    s.store->cleanup().plan({item("a", RiskTier::on, 10)});
    QWidget window;
    window.setGeometry(100, 80, 900, 620);
    window.show();
    CleanupSheet sheet(*s.store, &window, std::make_shared<QuietReveal>());
    const Qt::WindowFlags flags = sheet.windowFlags();
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowContextHelpButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::CustomizeWindowHint));
    // A new user met a maximise control on the review: with no control named
    // an X11 window manager offers them all. The close control is named.
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_EQ(sheet.windowModality(), Qt::WindowModal);
    sheet.follow(true);
    ASSERT_TRUE(sheet.isVisible());
    EXPECT_EQ(sheet.pos(), QPoint(100 + (900 - CleanupSheet::sheetWidth) / 2, 80));
    window.move(300, 200);
    settle();
    EXPECT_EQ(sheet.pos(), QPoint(window.geometry().x() + (900 - CleanupSheet::sheetWidth) / 2, window.geometry().y()));
}

// The fault a user met: after a cleanup the Trash row came back ticked, and
// its review said "Delete permanently" while the switch above it said "Move
// to Trash". Now the review of the Trash alone shows no switch; beside rows
// that follow the switch it says the Trash keeps its own method; and a row
// inside another row's folder says which row removes it and is counted once.
TEST(PlanReview, RemovalScopeOneMethodAndCoveredRowsSayWhatHoldsThem) {
    StoreUnderReview s;
    auto trash = item("trash", RiskTier::off, 5, duruzivoza::RemovalMethod::permanent());
    trash.title = "Trash";
    auto caches = item("caches", RiskTier::on, 1'000, duruzivoza::RemovalMethod::byPreference());
    caches.title = "Program caches";
    caches.path = "/home/user/.cache";
    auto web = item("web", RiskTier::on, 400, duruzivoza::RemovalMethod::byPreference());
    web.title = "Web cache";
    web.path = "/home/user/.cache/chromium/Default/Cache";
    for (auto* row : {&caches, &web}) {
        duruzivoza::ScanResult identified;
        row->scanIdentities.clear();
        identified.items.push_back(*row);
        FakeCleaner::identifyMadeUpPlaces(identified);
        *row = identified.items.front();
    }

    s.store->selection().setSelectedItemIDsForTesting({"trash"});
    s.store->cleanup().plan({trash});
    CleanupSheet sheet(*s.store, nullptr, std::make_shared<QuietReveal>());
    sheet.show();
    auto* shown = sheet.review();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(s.store->cleanup().plannedMethod(), duruzivoza::RemovalPreference::trash);
    EXPECT_FALSE(shown->picker()->isHidden()) << "the plan deletes something";
    EXPECT_FALSE(shown->picker()->control()->isEnabled()) << "no switch over a Trash emptied for good";
    EXPECT_FALSE(shown->picker()->fixedReason()->isHidden());
    EXPECT_EQ(shown->picker()->fixedReason()->text(), qtText(L("plan.method.fixed")));
    ASSERT_EQ(shown->model()->rowCount(), 2);
    auto trashRow = shown->model()->content(1);
    ASSERT_TRUE(trashRow);
    EXPECT_EQ(trashRow->badge, qtText(L("plan.action.delete")));
    EXPECT_FALSE(trashRow->ownMethodLine) << "nothing else to tell it from";

    s.store->selection().setSelectedItemIDsForTesting({"trash", "caches", "web"});
    s.store->cleanup().plan({trash, caches, web});
    shown = sheet.review();
    ASSERT_NE(shown, nullptr);
    EXPECT_FALSE(shown->picker()->isHidden());
    EXPECT_TRUE(shown->picker()->control()->isEnabled());
    EXPECT_TRUE(shown->picker()->fixedReason()->isHidden());
    const auto& plan = shown->plan();
    EXPECT_EQ(shown->estimateLabel()->text(), qtText(formatted(duruzivoza::EstimateTotal{1'005, false})))
        << "the web cache counts once, inside the program caches";
    std::map<std::string, PlanRowContent> rows;
    for (int row = 0; row < shown->model()->rowCount(); ++row) {
        if (auto content = shown->model()->content(row)) {
            rows.emplace(content->title.toStdString(), *content);
        }
    }
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows.at("Trash").badge, qtText(L("plan.action.delete")));
    EXPECT_EQ(rows.at("Trash").ownMethodLine->text, qtText(L("plan.method.own")));
    EXPECT_EQ(rows.at("Program caches").badge, qtText(L("plan.action.trash")));
    EXPECT_FALSE(rows.at("Program caches").ownMethodLine);
    EXPECT_FALSE(rows.at("Program caches").coveredLine);
    const auto& covered = rows.at("Web cache");
    ASSERT_TRUE(covered.coveredLine);
    EXPECT_EQ(covered.coveredLine->text, qtText(L("plan.covered_by", "Program caches")));
    EXPECT_EQ(covered.badge, qtText(L("plan.action.trash")));
    EXPECT_EQ(covered.estimateTone, PlanRowContent::Tone::secondary) << "counted in the outer row";
    EXPECT_EQ(covered.firstTarget, DisplayPath::of(web.path.value(), "/home/user"));
    EXPECT_TRUE(covered.accessibleText().contains(covered.coveredLine->text));
    EXPECT_EQ(plan.pathCount(), 2);

    // Switching the method changes the rows that follow it, never the Trash's.
    shown->picker()->control()->choose(RemovalMethodPicker::segmentIndex(duruzivoza::RemovalPreference::permanent));
    const auto& replanned = sheet.review()->plan();
    for (const auto& entry : replanned.entries) {
        EXPECT_EQ(entry.action, PlannedAction::delete_()) << entry.itemID;
    }
}
