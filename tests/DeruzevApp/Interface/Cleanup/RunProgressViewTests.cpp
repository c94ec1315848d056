/*
 * Drives the run's progress view inside a shown window: the tests send it RemovalProgress reports
 * through setProgress, then read back its title, count, subject and bar. The bar moves to a new
 * width over time, so resting widths are read only after settles has run the event loop until it
 * stops. The fill arithmetic is checked apart from this, on the static functions of
 * RunProgressBar.
 */
#include "DeruzevApp/Interface/WidgetText.h"
#include "Interface/Cleanup/RunProgressView.h"
#include "Support/Localization.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QWidget>

using namespace deruzev;
using duruzivoza::L;
using duruzivoza::RemovalProgress;

namespace {

// U+2068 and U+2069, the Unicode first strong isolate and its closing mark, which keep the
// direction of a path's characters from reordering the text around it.
const QString fsi(QChar(0x2068));
const QString pdi(QChar(0x2069));

// A progress view in a window of the sheet's content width, laid out.
struct Shown {
    // Must stay declared before view: members are initialised in this order, and view is built
    // with the window as its parent, which also deletes it.
    QWidget window;
    RunProgressView* view;

    explicit Shown(int width = 580) : view(new RunProgressView("/home/u", &window)) {
        window.resize(width, 400);
        view->resize(width, 400);
        window.show();
        QCoreApplication::processEvents();
    }
};

// Returns whether the bar came to rest within five seconds, so a bar that never stops fails its
// test instead of hanging it.
bool settles(RunProgressBar& bar) {
    QDeadlineTimer deadline(5000);
    while (bar.isMoving() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return !bar.isMoving();
}

} // namespace

TEST(RunProgressView, BeforeTheFirstReportOnlyTheTitleShows) {
    Shown shown;
    EXPECT_EQ(shown.view->title(), qtText(L("run.progress.title")));
    EXPECT_FALSE(shown.view->showsProgress());
    EXPECT_FALSE(shown.view->bar()->isVisible());
}

TEST(RunProgressView, TheFillFollowsTheShareDoneButNeverDropsBelowThreePoints) {
    struct Case {
        std::int64_t completed;
        std::int64_t total;
        double fill;
    };
    const Case cases[] = {
        {0, 10, 3},    // nothing done yet: the smallest fill
        {0, 0, 3},     // no steps at all: nothing divided by zero
        {5, 10, 180},  // half of a 360-point bar
        {10, 10, 360}, // all done
        {1, 1000, 3},  // a sliver still shows 3 points
        {12, 10, 360}, // never past the track
    };
    for (const auto& c : cases) {
        // For 1 of 1000 the plain share would be 0.36 points and is raised to 3; for 12 of 10 it
        // would be 432 and is held at 360.
        EXPECT_DOUBLE_EQ(RunProgressBar::fillWidth(RunProgressBar::fraction(c.completed, c.total), 360), c.fill)
            << c.completed << " of " << c.total;
    }
}

TEST(RunProgressView, FiveOfTenFillsHalfTheBarMovingThereFromThePreviousWidth) {
    Shown shown;
    // The first report is left to settle at 3 points, so the move to 180 starts from a known
    // width.
    shown.view->setProgress(RemovalProgress{"/home/u/a", 0, 10});
    ASSERT_TRUE(settles(*shown.view->bar()));
    auto& bar = *shown.view->bar();
    EXPECT_EQ(bar.width(), 360);
    EXPECT_EQ(bar.height(), 4);
    EXPECT_DOUBLE_EQ(bar.shownFillWidth(), 3);
    shown.view->setProgress(RemovalProgress{"/home/u/b", 5, 10});
    EXPECT_DOUBLE_EQ(bar.targetFillWidth(), 180);
    // No events are processed since the report, so the target is already new while the shown fill
    // still lags behind it.
    EXPECT_TRUE(bar.isMoving());
    EXPECT_LT(bar.shownFillWidth(), 180);
    ASSERT_TRUE(settles(bar));
    EXPECT_DOUBLE_EQ(bar.shownFillWidth(), 180);
    // The count reads with both integers and is the bar's accessible name.
    EXPECT_EQ(shown.view->count(), qtText(L("run.progress.count", 5LL, 10LL)));
    EXPECT_EQ(bar.accessibleName(), shown.view->count());
}

TEST(RunProgressView, ANarrowPlaceGivesANarrowerBar) {
    Shown shown(200);
    shown.view->setProgress(RemovalProgress{"x", 5, 10});
    QCoreApplication::processEvents();
    EXPECT_LE(shown.view->bar()->width(), 200);
    // The expected fill comes from the width the bar really got, as the layout may choose any
    // width up to 200.
    EXPECT_DOUBLE_EQ(shown.view->bar()->targetFillWidth(), shown.view->bar()->width() / 2.0);
}

TEST(RunProgressView, SubjectsShowAsDisplayPathsBetweenIsolates) {
    struct Case {
        std::string subject;
        QString shown;
    };
    const Case cases[] = {
        {"/home/u/Library/Caches/x", "~/Library/Caches/x"},
        {"/home/u", "~"},
        {"/home/ux/y", "/home/ux/y"},
        // A call's words stay as they are.
        {"docker image prune --force", "docker image prune --force"},
        {"/opt/tool --clean /home/u/x", "/opt/tool --clean /home/u/x"},
        // Hidden characters show as escapes: what is shown is what is removed.
        {"/home/u/a\u202Etxt.exe", "~/a\\u{202E}txt.exe"},
        {"/tmp/line\nbreak\x1b", "/tmp/line\\u{000A}break\\u{001B}"},
    };
    for (const auto& c : cases) {
        Shown shown;
        shown.view->setProgress(RemovalProgress{c.subject, 1, 4});
        EXPECT_EQ(shown.view->subject(), fsi + c.shown + pdi) << c.subject;
        EXPECT_EQ(shown.view->shownSubject(), fsi + c.shown + pdi) << c.subject;
    }
}

TEST(RunProgressView, ALongSubjectIsCutInTheMiddleOnOneLine) {
    Shown shown(300);
    // 218 characters, far too long for a 300-point line even after the home is shortened.
    const std::string subject = "/home/u/" + std::string(200, 'a') + "/end-of-it";
    shown.view->setProgress(RemovalProgress{subject, 1, 4});
    QCoreApplication::processEvents();
    const QString cut = shown.view->shownSubject();
    EXPECT_TRUE(cut.startsWith(fsi + "~/aaa")) << cut.toStdString();
    EXPECT_TRUE(cut.endsWith("end-of-it" + pdi)) << cut.toStdString();
    EXPECT_TRUE(cut.contains(QChar(0x2026)));
    EXPECT_LT(cut.size(), static_cast<qsizetype>(subject.size()));
}
