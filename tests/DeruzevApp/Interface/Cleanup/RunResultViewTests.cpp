/*
 * Checks how a finished run is presented, from the gain block and the result rows up to the view
 * that joins them with the Trash and Close buttons. The helpers build a RemovalRunResult from the
 * bottom up: records go into attempts, attempts into items, and items with volume gains into the
 * run. The tests then compare what the widgets report with the localized strings. A measured gain
 * counts only if the run also deleted something for good, so many tests depend on which items go
 * with the gains.
 */
#include "DeruzevApp/Interface/FrameFixture.h"
#include "DeruzevApp/Interface/WidgetText.h"
#include "DeruzevApp/Support/EventLoop.h"
#include "Interface/Cleanup/GainBlock.h"
#include "Interface/Cleanup/OpenTrashButton.h"
#include "Interface/Cleanup/ResultRow.h"
#include "Interface/Cleanup/RunResultList.h"
#include "Interface/Cleanup/RunResultView.h"
#include "Interface/Frame/FileReveal.h"
#include "Store/Sessions/CleanupSession.h"
#include "Support/ByteCountText.h"
#include "Support/Localization.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QKeyEvent>
#include <QScrollBar>
#include <QVBoxLayout>

using namespace deruzev;
using namespace deruzev::test;
using duruzivoza::L;
using duruzivoza::PlannedAction;
using duruzivoza::RemovalAttempt;
using duruzivoza::RemovalItemResult;
using duruzivoza::RemovalOutcome;
using duruzivoza::RemovalRecord;
using duruzivoza::RemovalRunResult;
using duruzivoza::VolumeGain;

namespace {

// Paths in a row are expected between these two isolates, while titles and reasons are expected
// without them.
const QString resultFsi(QChar(0x2068));
const QString resultPdi(QChar(0x2069));
// Passed to ResultRow::of as the home to shorten by, so /home/user/f0 is expected as ~/f0.
const std::filesystem::path resultHome = "/home/user";

// Zero::digits asks for zero as a number, which the gain test relies on when it looks for the
// character 0 in the text.
std::string resultBytes(std::int64_t count) {
    return duruzivoza::ByteCountText::file(count, duruzivoza::ByteCountText::Zero::digits);
}

// The one size is passed for both the second and the third argument of the record, so a test has a
// single byte figure to reason about.
RemovalRecord resultRecord(std::string path, std::int64_t allocated, std::string method = "trash",
                           std::optional<std::filesystem::path> trashed = std::nullopt) {
    return RemovalRecord(std::move(path), allocated, allocated, 0, 0, duruzivoza::EvidenceLevel::strong,
                         std::move(method), std::move(trashed), {});
}

// The recorded method follows from trashed: with a place given it is "trash", without one
// "permanent". A logFailure does not turn the outcome into a failure; it travels along with a
// removal that took place.
RemovalAttempt removed(const std::string& path, std::int64_t allocated = 0,
                       std::optional<std::filesystem::path> trashed = std::nullopt,
                       std::optional<std::string> logFailure = std::nullopt) {
    return RemovalAttempt::forPath(
        path,
        RemovalOutcome::removed(resultRecord(path, allocated, trashed ? "trash" : "permanent", trashed), logFailure));
}

RemovalAttempt failed(const std::string& path, std::string reason) {
    return RemovalAttempt::forPath(path, RemovalOutcome::failed(std::move(reason)));
}

// The id is derived from the title, so "a" becomes "id-a", and two items with the same title would
// share an id.
RemovalItemResult resultItem(std::string title, PlannedAction action, std::vector<RemovalAttempt> attempts) {
    return RemovalItemResult{"id-" + title, title, std::move(action), std::move(attempts)};
}

// Without resultBytes the gain counts as unreadable, and failure may say why. The name is optional
// too: in the list of volumes the path stands in for it when it is absent.
VolumeGain gain(std::string path, std::optional<std::int64_t> resultBytes, std::optional<std::string> failure = {},
                std::optional<std::string> name = {}) {
    return VolumeGain{path, std::move(name), resultBytes, std::move(failure)};
}

// A run that deleted one empty place for good: it freed something, and
// records no bytes of its own.
std::vector<RemovalItemResult> deletedOne() {
    return {resultItem("d", PlannedAction::delete_(), {removed("/home/user/gone")})};
}

// The default item matters: a run that deleted nothing for good shows no gain, so tests about the
// figure need deletedOne() or an item like it beside their gains.
RemovalRunResult withGains(std::vector<VolumeGain> gains, std::vector<RemovalItemResult> items = deletedOne()) {
    RemovalRunResult result;
    result.gains = std::move(gains);
    result.items = std::move(items);
    return result;
}

// Notes what it was asked to reveal.
struct FakeReveal final : FileReveal {
    // Kept in call order, so a test can check both which places were asked for and how many
    // presses got through.
    std::vector<std::filesystem::path> revealed;
    void reveal(const std::filesystem::path& resultItem) override { revealed.push_back(resultItem); }
};

} // namespace

TEST(GainBlock, OneVolumeShowsItsGainByCase) {
    const QString label = qtText(L("result.gain.label"));
    const QString caption = qtText(L("result.gain.caption"));
    struct Case {
        const char* name;
        VolumeGain gain;
        bool figure;
        QStringList texts;
    };
    // The large figure appears from one byte upwards. Zero and a loss share the "none" line and
    // add the measured change below it, while an unreadable volume gives one line with its reason,
    // or with an empty one if none was recorded.
    const std::vector<Case> cases{
        {"zero", gain("/", 0), false, {qtText(L("result.gain.none")), qtText(L("result.gain.delta", resultBytes(0)))}},
        {"negative",
         gain("/", -4'200'000),
         false,
         {qtText(L("result.gain.none")), qtText(L("result.gain.delta", resultBytes(-4'200'000)))}},
        {"one byte", gain("/", 1), true, {qtText(resultBytes(1)), label, caption}},
        {"large", gain("/", 2'500'000'000), true, {qtText(resultBytes(2'500'000'000)), label, caption}},
        {"unreadable",
         gain("/", std::nullopt, "statvfs failed"),
         false,
         {qtText(L("result.gain.unknown", "statvfs failed"))}},
        {"unreadable without a reason", gain("/", std::nullopt), false, {qtText(L("result.gain.unknown", ""))}},
    };
    for (const auto& c : cases) {
        // The block is never shown here, so no count has started and the texts already hold the
        // final figure.
        const GainBlock block(withGains({c.gain}));
        EXPECT_EQ(block.showsFigure(), c.figure) << c.name;
        EXPECT_EQ(block.texts(), c.texts) << c.name;
    }
    // The zero and the loss are written in digits, the loss with its sign.
    EXPECT_TRUE(qtText(resultBytes(0)).contains('0'));
    EXPECT_TRUE(qtText(resultBytes(-4'200'000)).startsWith('-'));
}

TEST(GainBlock, TheLargeFigureCountsUpOnceShownAndEndsOnTheExactGain) {
    GainBlock block(withGains({gain("/", 2'500'000'000)}));
    // Building the block does not start the count; showing it does.
    EXPECT_FALSE(block.isCounting());
    block.show();
    EXPECT_TRUE(block.isCounting());
    // No events have run since show(), so the figure has not yet reached its end value. Once the
    // count stops, the text must be the exact gain and not the last rounded step.
    EXPECT_NE(block.texts().front(), qtText(resultBytes(2'500'000'000)));
    ASSERT_TRUE(deruzev::test::runUntil([&] { return !block.isCounting(); }));
    EXPECT_EQ(block.texts().front(), qtText(resultBytes(2'500'000'000)));
    // Shown again: it does not count again.
    block.hide();
    block.show();
    EXPECT_FALSE(block.isCounting());
}

TEST(GainBlock, SeveralOrNoVolumesShowTheListWithTheSameWordingForEveryGain) {
    // More than one gain replaces the figure with a line for each volume, whether it gained, lost
    // or could not be read. The first is listed as "System" because it has a name; the other two
    // fall back to their paths.
    const GainBlock two(
        withGains({gain("/", 3'000'000, {}, "System"), gain("/mnt/data", -5), gain("/mnt/usb", std::nullopt, "gone")}));
    EXPECT_FALSE(two.showsFigure());
    EXPECT_EQ(two.texts(), (QStringList{qtText(L("result.gain.label")),
                                        qtText(L("result.gain.volume", "System", resultBytes(3'000'000))),
                                        qtText(L("result.gain.volume", "/mnt/data", resultBytes(-5))),
                                        qtText(L("result.gain.volume_unknown", "/mnt/usb", "gone")),
                                        qtText(L("result.gain.per_volume"))}));
    // With no gains the block keeps its label and closing line and has no volume lines between
    // them.
    const GainBlock none(withGains({}));
    EXPECT_FALSE(none.showsFigure());
    EXPECT_EQ(none.texts(), (QStringList{qtText(L("result.gain.label")), qtText(L("result.gain.per_volume"))}));
}

TEST(GainBlock, RecordedBytesAndTheNotesOnCallsAndTheTrash) {
    // These three items separate the notes: the first brings recorded bytes and a place in the
    // Trash, the second a call with zero bytes, and the third an attempt that removed nothing.
    const auto trashItem = resultItem("t", PlannedAction::trash(), {removed("/home/user/a", 4000, "/trash/files/a")});
    const auto callItem = resultItem(
        "c", PlannedAction::run("docker"),
        {RemovalAttempt::forSubject("docker image prune", RemovalOutcome::removed(resultRecord("prune", 0, "call")))});
    const auto failedTrash = resultItem("f", PlannedAction::trash(), {failed("/home/user/b", "busy")});

    // The recorded total is 4000 + 0 = 4000, as the call adds no bytes. It is the sum of the
    // records and independent of the 10 bytes measured on the volume.
    const GainBlock both(withGains({gain("/", 10)}, {trashItem, callItem}));
    const QStringList texts = both.texts();
    EXPECT_TRUE(texts.contains(qtText(L("result.recorded_total", resultBytes(4000)))));
    EXPECT_TRUE(texts.contains(qtText(L("result.removed_by_call"))));
    EXPECT_TRUE(texts.contains(qtText(L("plan.trash.note"))));

    // Nothing recorded, nothing removed: none of the three lines.
    const GainBlock nothing(withGains({gain("/", 0)}, {failedTrash}));
    EXPECT_EQ(nothing.texts(),
              (QStringList{qtText(L("result.gain.none")), qtText(L("result.gain.delta", resultBytes(0)))}));
}

TEST(GainBlock, NewUserFiguresAFailedOrTrashOnlyRunGainsNothing) {
    // Neither of these two items frees space: one deletion failed, and the other item still takes
    // up its 4000 bytes in the Trash.
    const auto failedDelete = resultItem("f", PlannedAction::delete_(), {failed("/home/user/b", "busy")});
    const auto trashItem = resultItem("t", PlannedAction::trash(), {removed("/home/user/a", 4000, "/trash/files/a")});
    // Another program freed 3 MB meanwhile: the failed run still gained nothing.
    const GainBlock failedRun(withGains({gain("/", 3'000'000)}, {failedDelete}));
    EXPECT_FALSE(failedRun.showsFigure());
    EXPECT_EQ(failedRun.texts().front(), qtText(L("result.gain.none")));
    // Moved to the Trash only: still on the disk, nothing gained, and the note says why.
    const GainBlock trashed(withGains({gain("/", 3'000'000)}, {trashItem}));
    EXPECT_FALSE(trashed.showsFigure());
    EXPECT_EQ(trashed.texts().front(), qtText(L("result.gain.none")));
    EXPECT_TRUE(trashed.texts().contains(qtText(L("plan.trash.note"))));
    // Several volumes, nothing freed: one line says so, no volume's figure.
    const GainBlock several(withGains({gain("/", 5), gain("/mnt/data", 7)}, {failedDelete}));
    EXPECT_EQ(several.texts(), (QStringList{qtText(L("result.gain.none"))}));
    // Something deleted for good: the measured gain shows.
    const GainBlock freed(withGains({gain("/", 3'000'000)}, {failedDelete, deletedOne().front()}));
    EXPECT_TRUE(freed.showsFigure());

    // The same rule asked of the result itself. The gains stay empty, so the answer can only come
    // from the items: false for a failed deletion and a move to the Trash, true once a completed
    // deletion joins them.
    RemovalRunResult run;
    run.items = {failedDelete, trashItem};
    EXPECT_FALSE(run.freedAnything());
    run.items.push_back(deletedOne().front());
    EXPECT_TRUE(run.freedAnything());
}

TEST(ResultRow, SymbolSubtitleAndProblemsFollowTheAttempts) {
    // Eight failures against the limit of 6 passed below: the first six are listed in the order of
    // the attempts, and the other 8 - 6 = 2 are only counted in the "more" line.
    std::vector<RemovalAttempt> eight;
    for (int i = 0; i < 8; ++i) {
        eight.push_back(failed("/home/user/f" + std::to_string(i), "denied"));
    }
    const auto many = ResultRow::of(resultItem("many", PlannedAction::trash(), eight), 6, resultHome);
    EXPECT_EQ(many.symbolName(), "exclamationmark.triangle");
    // The summary takes the removed count first and the failed count last, here 0 and 8.
    EXPECT_EQ(many.subtitle, qtText(L("result.summary", 0LL, 0LL, 8LL)));
    ASSERT_EQ(many.problems.size(), 6U);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(many.problems[i].path, resultFsi + "~/f" + QString::number(i) + resultPdi);
        EXPECT_EQ(many.problems[i].text, qtText(L("result.failed", "denied")));
        EXPECT_TRUE(many.problems[i].isFailure);
    }
    EXPECT_EQ(many.more, qtText(L("result.more_paths", 2LL)));

    // One skip: no subtitle, the reason alone (no path line), the minus sign.
    const auto skip = ResultRow::of(
        resultItem("skip", PlannedAction::trash(),
                   {RemovalAttempt::forPath("/home/user/s", RemovalOutcome::skipped("It is no longer there."))}),
        6, resultHome);
    EXPECT_EQ(skip.symbolName(), "minus.circle");
    EXPECT_FALSE(skip.subtitle);
    ASSERT_EQ(skip.problems.size(), 1U);
    EXPECT_FALSE(skip.problems[0].path);
    EXPECT_EQ(skip.problems[0].text, "It is no longer there.");
    EXPECT_FALSE(skip.problems[0].isFailure);
    EXPECT_FALSE(skip.more);

    // No attempts: the title and the minus sign only.
    const auto none = ResultRow::of(resultItem("none", PlannedAction::trash(), {}), 6, resultHome);
    EXPECT_EQ(none.symbolName(), "minus.circle");
    EXPECT_FALSE(none.subtitle);
    EXPECT_TRUE(none.problems.empty());
    EXPECT_FALSE(none.bytes);
}

TEST(ResultRow, OneRemovalSaysHowItWent) {
    struct Case {
        PlannedAction action;
        RemovalAttempt attempt;
        std::string subtitle;
    };
    // Each action is paired with a record of the matching method. With a single removal the
    // subtitle says how it went, in place of the counts that a row with several attempts shows.
    const std::vector<Case> cases{
        {PlannedAction::delete_(), removed("/home/user/d", 10), "result.removed.permanent"},
        {PlannedAction::trash(), removed("/home/user/t", 10, "/trash/t"), "result.removed.trash"},
        // A call puts nothing in the Trash: it has its own words.
        {PlannedAction::run("Run command"),
         RemovalAttempt::forSubject("/usr/bin/tool --clean", RemovalOutcome::removed(resultRecord("Tool", 0, "call"))),
         "result.removed.call"},
    };
    for (const auto& c : cases) {
        const auto row = ResultRow::of(resultItem("x", c.action, {c.attempt}), 6, resultHome);
        EXPECT_EQ(row.symbolName(), "checkmark.circle") << c.subtitle;
        EXPECT_EQ(row.subtitle, qtText(L(c.subtitle))) << c.subtitle;
        EXPECT_TRUE(row.problems.empty());
    }
}

TEST(ResultRow, ARemovalTheLogMissedStillCountsAsRemovedAndSaysSo) {
    // The last argument, "disk full", is the log's error, carried by an outcome that is still a
    // removal.
    const auto row = ResultRow::of(
        resultItem("x", PlannedAction::trash(), {removed("/home/user/kept", 2000, "/trash/kept", "disk full")}), 6,
        resultHome);
    EXPECT_EQ(row.symbolName(), "checkmark.circle");
    EXPECT_EQ(row.subtitle, qtText(L("result.removed.trash")));
    ASSERT_EQ(row.logFailures.size(), 1U);
    EXPECT_EQ(row.logFailures[0],
              qtText(L("error.removal.log_failed", (resultFsi + "~/kept" + resultPdi).toStdString())));
    // The log's own error text is not shown.
    EXPECT_FALSE(row.accessibleText().contains("disk full"));
    // The row shows the bytes on record even though the item only went to the Trash; it makes no
    // claim about freed space.
    EXPECT_EQ(row.bytes, qtText(resultBytes(2000)));
    // Nothing recorded: no byte figure.
    EXPECT_FALSE(ResultRow::of(resultItem("y", PlannedAction::delete_(), {removed("/x", 0)}), 6, resultHome).bytes);
}

TEST(ResultRow, PathsOutsideTheHomeShowWholeAndOutsideTextStaysPlain) {
    // /home/userx/y starts with the same characters as the home /home/user but lies outside it, so
    // the home must be matched by whole path components and not by a plain text prefix.
    const auto row =
        ResultRow::of(resultItem("<b>bold</b>", PlannedAction::trash(),
                                 {failed("/srv/<i>x</i>", "<a href='x'>no</a>"), failed("/home/userx/y", "no")}),
                      6, resultHome);
    EXPECT_EQ(row.title, "<b>bold</b>");
    EXPECT_EQ(row.problems[0].path, resultFsi + "/srv/<i>x</i>" + resultPdi);
    EXPECT_EQ(row.problems[1].path, resultFsi + "/home/userx/y" + resultPdi);
    EXPECT_EQ(row.problems[0].text, qtText(L("result.failed", "<a href='x'>no</a>")));
    // Laid out and drawn, the title is still the markup's characters.
    const ResultRowLayout layout(row, 400);
    EXPECT_EQ(layout.shownTitle(), "<b>bold</b>");
}

TEST(ResultRowLayout, ALongTitleTakesTwoLinesCutInTheMiddleAndRowsGrowWithTheirLines) {
    const QString longTitle = QString(400, 'w') + "END";
    // At most two lines of 300 points: the cut has to keep both the beginning and the final END,
    // with the ellipsis between them. A text that already fits comes back unchanged.
    const QString cut = elidedToLines(longTitle, ResultRowLayout::titleFont(), 300, 2);
    EXPECT_TRUE(cut.contains(QChar(0x2026)));
    EXPECT_TRUE(cut.endsWith("END"));
    EXPECT_TRUE(cut.startsWith("www"));
    EXPECT_EQ(elidedToLines("short", ResultRowLayout::titleFont(), 300, 2), "short");

    std::vector<RemovalAttempt> eight;
    for (int i = 0; i < 8; ++i) {
        eight.push_back(failed("/home/user/f" + std::to_string(i), "denied"));
    }
    const auto many = ResultRow::of(resultItem("many", PlannedAction::trash(), eight), 6, resultHome);
    const auto one = ResultRow::of(resultItem("one", PlannedAction::trash(), {eight[0]}), 6, resultHome);
    // Both layouts get the same width, so the difference in height comes from their lines alone.
    const ResultRowLayout manyLayout(many, 500);
    const ResultRowLayout oneLayout(one, 500);
    // Title, subtitle, six times path and reason, the "more" line.
    EXPECT_EQ(manyLayout.pieces().size(), 1U + 1U + 12U + 1U);
    EXPECT_GT(manyLayout.height(), oneLayout.height());
}

TEST(RunResultView, ShowsTheRunAndClosesTheCleanupFromCloseOrReturn) {
    FrameFixture fixture;
    // One item goes to the Trash and one deletion fails, so the 5000 bytes measured on the volume
    // must not appear as a gain.
    const auto result = withGains(
        {gain("/", 5000)}, {resultItem("a", PlannedAction::trash(), {removed("/home/user/a", 5000, "/t/files/a")}),
                            resultItem("b", PlannedAction::delete_(), {failed("/home/user/b", "busy")})});
    // Puts the store straight into the finished phase without running a cleanup, so that Close has
    // a phase to leave and the later check for idle means something.
    fixture.store.cleanup().setCleanupPhaseForTesting(CleanupPhase{CleanupPhase::Finished{result}});
    auto reveal = std::make_shared<FakeReveal>();
    QDialog sheet;
    // The raw pointer needs no delete: adding the view to the sheet's layout makes the sheet its
    // parent and owner.
    auto* view = new RunResultView(fixture.store, result, reveal);
    (new QVBoxLayout(&sheet))->addWidget(view);
    sheet.resize(620, 560);
    sheet.show();
    QCoreApplication::processEvents();

    EXPECT_EQ(view->title(), qtText(L("result.title")));
    EXPECT_EQ(view->summary(), qtText(L("result.summary", 1LL, 0LL, 1LL)));
    // Moved to the Trash, and the deletion failed: nothing was freed, so no
    // gain is shown whatever the free space did.
    EXPECT_FALSE(view->gain()->showsFigure());
    // One row for each item, in the order of the run, so row 1 is the failed item "b" and its
    // accessible text must carry the reason.
    ASSERT_EQ(view->list()->model()->rowCount(), 2);
    EXPECT_TRUE(view->list()
                    ->model()
                    ->index(1, 0)
                    .data(Qt::AccessibleTextRole)
                    .toString()
                    .contains(qtText(L("result.failed", "busy"))));
    EXPECT_TRUE(view->closeButton()->isDefault());
    // Show in Trash is the shared secondary capsule, which is never a default button.
    EXPECT_EQ(view->openTrash()->capsuleStyle(), CapsuleStyle::secondary);
    for (QWidget* control : std::initializer_list<QWidget*>{view->list(), view->openTrash(), view->closeButton()}) {
        EXPECT_FALSE(control->accessibleName().isEmpty());
    }

    // Return, with the list focused, presses Close; Close closes the cleanup.
    view->list()->setFocus();
    // The event may live on the stack because sendEvent delivers it at once and does not take
    // ownership, as postEvent would. The phase can therefore be read right after it.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(view->list(), &press);
    EXPECT_TRUE(fixture.store.cleanup().cleanupPhase().isIdle());

    // The Trash button shows the first item the run moved there.
    view->openTrash()->click();
    // The revealed path is the item's place in the Trash, not /home/user/a, where it was before
    // the run.
    EXPECT_EQ(reveal->revealed, (std::vector<std::filesystem::path>{"/t/files/a"}));
}

TEST(OpenTrashButton, HiddenWithoutTrashPlacesElseRevealingTheFirst) {
    auto reveal = std::make_shared<FakeReveal>();
    // Neither a permanent deletion nor a call records a place in the Trash, so the button has no
    // target.
    const auto none = withGains(
        {}, {resultItem("d", PlannedAction::delete_(), {removed("/home/user/d", 1)}),
             resultItem("c", PlannedAction::run("x"),
                        {RemovalAttempt::forSubject("x", RemovalOutcome::removed(resultRecord("x", 0, "call")))})});
    QWidget host;
    auto* hidden = new OpenTrashButton(none, reveal, &host);
    // Showing a parent also shows the children that were not explicitly hidden, so the button
    // stays invisible here only if it has hidden itself.
    host.show();
    EXPECT_FALSE(hidden->isVisible());
    EXPECT_FALSE(hidden->target());

    // The deletion comes first but has no place in the Trash, so it is passed over, and t1 is
    // taken ahead of t2. The trailing slash counts: paths with and without it compare unequal, so
    // the place must be handed on as recorded.
    const auto several = withGains({}, {resultItem("d", PlannedAction::delete_(), {removed("/home/user/d", 1)}),
                                        resultItem("t", PlannedAction::trash(),
                                                   {removed("/home/user/t1", 1, "/trash/files/t1/"),
                                                    removed("/home/user/t2", 1, "/trash/files/t2")})});
    auto* shown = new OpenTrashButton(several, reveal, &host);
    // Needed because the host is already visible, and a child added to a visible parent stays
    // hidden until it is shown itself.
    shown->show();
    EXPECT_TRUE(shown->isVisible());
    shown->click();
    EXPECT_EQ(reveal->revealed, (std::vector<std::filesystem::path>{"/trash/files/t1/"}));

    // Built without a reveal (a panel given none), a press does nothing.
    auto* unrevealed = new OpenTrashButton(several, nullptr, &host);
    unrevealed->show();
    EXPECT_TRUE(unrevealed->target());
    unrevealed->click();
    // Still the one entry from the earlier press, although this button does have a target.
    EXPECT_EQ(reveal->revealed.size(), 1u);
}

TEST(RunResultList, RowsTakeTheirOwnHeightsAndTheListScrolls) {
    std::vector<RemovalItemResult> items;
    for (int i = 0; i < 300; ++i) {
        items.push_back(resultItem("item " + std::to_string(i), PlannedAction::trash(),
                                   {removed("/home/user/i" + std::to_string(i), 10, "/t/" + std::to_string(i))}));
    }
    std::vector<RemovalAttempt> eight;
    for (int i = 0; i < 8; ++i) {
        eight.push_back(failed("/home/user/f" + std::to_string(i), "denied"));
    }
    // Replaced before the items are copied into the run, so that the tall row sits next to the
    // plain row 0 it is measured against.
    items[1] = resultItem("many", PlannedAction::trash(), eight);
    RunResultList list(std::make_shared<RemovalRunResult>(withGains({}, items)), resultHome);
    list.resize(580, 300);
    list.show();
    QCoreApplication::processEvents();
    const int plain = list.visualRect(list.model()->index(0, 0)).height();
    const int tall = list.visualRect(list.model()->index(1, 0)).height();
    EXPECT_GT(plain, 0);
    // Row 0 holds a single removal, while row 1 has a title, a subtitle, six paths with their
    // reasons and a "more" line. A list that gave its rows one shared height would fail here.
    EXPECT_GT(tall, 3 * plain);
    // The scroll range may only be set by later events, so the test waits for it, but for five
    // seconds at most; a list that never gets a range then fails the last check.
    QDeadlineTimer deadline(5000);
    while (list.verticalScrollBar()->maximum() <= 0 && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    EXPECT_GT(list.verticalScrollBar()->maximum(), 0);
}
