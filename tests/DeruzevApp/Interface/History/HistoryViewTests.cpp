#include "DeruzevApp/Interface/FakeFileManager.h"
#include "DeruzevApp/Support/EventLoop.h"
#include "DeruzevApp/Support/StoreFixture.h"
#include "Interface/Frame/FileReveal.h"
#include "Interface/History/HistoryView.h"
#include "Interface/History/LifetimeCard.h"
#include "Removal/RemovalLog.h"
#include "Store/Sessions/CleanerStore.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QThreadPool>

namespace deruzev {
namespace {

namespace fs = std::filesystem;
using duruzivoza::RemovalRecord;
using duruzivoza::test::TemporaryFolder;
using WallClock = std::chrono::system_clock;
using std::chrono::hours;

// Notes what it was asked to show.
struct HistoryReveal final : FileReveal {
    std::vector<fs::path> shown;
    void reveal(const fs::path& item) override { shown.push_back(item); }
};

RemovalRecord historyRecord(std::string path, WallClock::time_point when,
                            std::optional<fs::path> trashed = std::nullopt, std::int64_t bytes = 4096) {
    return RemovalRecord(std::move(path), bytes, bytes, 0, 0, duruzivoza::EvidenceLevel::nameOnly, "trash",
                         std::move(trashed), when);
}

// Noon of the local day `daysAgo` days before today, so that a day's
// records never straddle midnight.
WallClock::time_point noon(int daysAgo) {
    const std::time_t seconds = WallClock::to_time_t(WallClock::now());
    std::tm local{};
    localtime_r(&seconds, &local);
    local.tm_hour = 12;
    local.tm_min = 0;
    local.tm_sec = 0;
    local.tm_mday -= daysAgo;
    local.tm_isdst = -1;
    return WallClock::from_time_t(std::mktime(&local));
}

// Whether the view's read of the log has landed, waiting for it with the
// event loop turning.
bool landed(HistoryView& view) {
    return test::runUntil([&] { return !view.isReading(); });
}

// Keeps the reads handed to the background so a test runs them when it
// chooses.
struct HeldReads {
    std::vector<std::function<void()>> jobs;
    std::function<void(std::function<void()>)> background() {
        return [this](std::function<void()> job) { jobs.push_back(std::move(job)); };
    }
    // Runs the held reads, and any that follow them (a reload the
    // application's activation asked for meanwhile), until the view's days
    // have landed.
    bool finish(HistoryView& view) {
        std::size_t next = 0;
        return test::runUntil([&] {
            while (next < jobs.size()) {
                auto job = jobs[next++];
                job();
            }
            return !view.isReading();
        });
    }
};

struct HistoryFixture {
    TemporaryFolder folder;
    std::shared_ptr<duruzivoza::RemovalLog> log = std::make_shared<duruzivoza::RemovalLog>(
        folder / "removals", duruzivoza::DayFormatter::shared(), duruzivoza::systemClock());
    std::unique_ptr<CleanerStore> store;
    std::shared_ptr<HistoryReveal> reveal = std::make_shared<HistoryReveal>();
    WallClock::time_point now = noon(0);
    std::unique_ptr<HistoryView> view;

    HistoryFixture() {
        auto parts = test::quietParts([] { return CleanerStore::CleanerList{}; });
        parts.removalLog = log;
        store = std::make_unique<CleanerStore>(std::move(parts));
    }
    // Opens the screen and, unless its reads are held, waits until the
    // days have landed.
    HistoryView& open(std::shared_ptr<FileReveal> revealer = nullptr, HeldReads* held = nullptr) {
        view = std::make_unique<HistoryView>(
            *store, HistoryView::Parts{log, [this] { return now; }, "/home/u", revealer ? revealer : reveal,
                                       held ? held->background() : nullptr, Timers::live()});
        view->resize(720, 640);
        view->show();
        if (!held) {
            EXPECT_TRUE(landed(*view));
        }
        return *view;
    }
};

TEST(HistoryView, ListsTheNinetyNewestDaysWhileTheTotalsCountTheWholeLog) {
    HistoryFixture f;
    for (int day = 0; day < 91; ++day) {
        f.log->append(historyRecord("/home/u/Old " + std::to_string(day), noon(day)));
    }
    f.folder.write("removals/2001-01-01.json", "[]");
    auto& view = f.open();

    EXPECT_FALSE(view.showsEmptyState());
    ASSERT_EQ(view.dayList()->days().size(), 90u);
    EXPECT_GT(view.dayList()->days().front().date, view.dayList()->days().back().date);
    ASSERT_TRUE(test::runUntil([&] { return view.lifetimeCard()->totals().itemCount == 91; }));
    EXPECT_EQ(view.lifetimeCard()->totals().bytes, 91 * 4096);
}

// A day's header counts by the lifetime card's rule: an emptying of the Trash
// adds nothing a move counted, whichever day the move was made on (listed or
// not) and however the data folder was named at the move.
TEST(HistoryView, NewUserADayCountsATrashMoveAndItsEmptyingOnce) {
    HistoryFixture f;
    const std::string trash = "/home/u/.local/share/Trash/files/";
    auto deleted = [](std::string path, WallClock::time_point when, std::int64_t bytes) {
        return RemovalRecord(std::move(path), bytes, bytes, 0, 0, duruzivoza::EvidenceLevel::nameOnly, "permanent",
                             std::nullopt, when);
    };
    // Moved long ago, on a day beyond the listed ones.
    f.log->append(historyRecord("/home/u/old", noon(120), fs::path(trash + "old"), 900));
    for (int day = 3; day < 100; ++day) {
        f.log->append(historyRecord("/home/u/f" + std::to_string(day), noon(day), std::nullopt, 1));
    }
    f.log->append(historyRecord("/home/u/a", noon(2), fs::path(trash + "a/"), 5000));
    // Moved while the data folder was named through a link.
    auto throughLink = historyRecord("/home/u/b", noon(2), fs::path("/home/u/data-link/Trash/files/b"), 3000);
    throughLink.trashedRealPath = trash + "b";
    f.log->append(throughLink);
    f.log->append(deleted(trash + "a", noon(1), 5100));
    f.log->append(deleted("/home/u/.cache/x", noon(1), 700));
    f.log->append(deleted(trash + "b", noon(0), 3000));
    f.log->append(historyRecord("/home/u/c", noon(0), std::nullopt, 400));
    f.log->append(deleted(trash + "old", noon(0), 900));
    auto& view = f.open();

    using Figures = duruzivoza::CountedRemovals::Figures;
    const auto& days = *view.dayList();
    ASSERT_EQ(days.days().size(), 90u);
    EXPECT_EQ(days.days()[0].records.size(), 3u) << "every record stays listed";
    EXPECT_EQ(days.figures(0), (Figures{400, 1}));
    EXPECT_EQ(days.figures(1), (Figures{700, 1}));
    EXPECT_EQ(days.figures(2), (Figures{8000, 2}));
    EXPECT_EQ(days.figures(3), (Figures{1, 1}));
    ASSERT_TRUE(test::runUntil([&] { return view.lifetimeCard()->totals().itemCount == 1 + 97 + 2 + 1 + 1; }));
    EXPECT_EQ(view.lifetimeCard()->totals().bytes, 900 + 97 + 8000 + 700 + 400);
}

TEST(HistoryView, AnEmptyLogShowsTheEmptyStateAndAnEmptyDayNoCard) {
    HistoryFixture f;
    f.folder.write("removals/2001-01-01.json", "[]");
    auto& view = f.open();
    EXPECT_TRUE(view.showsEmptyState());
    EXPECT_TRUE(view.dayList()->days().empty());
}

TEST(HistoryView, OnlyTodayOpensByItselfAndHandChoicesSurviveAReload) {
    HistoryFixture f;
    f.log->append(historyRecord("/home/u/a", noon(0)));
    f.log->append(historyRecord("/home/u/b", noon(1)));
    f.log->append(historyRecord("/home/u/c", noon(2)));
    auto& view = f.open();
    auto& days = *view.dayList();
    ASSERT_EQ(days.days().size(), 3u);
    EXPECT_TRUE(days.isExpanded(0));
    EXPECT_FALSE(days.isExpanded(1));
    EXPECT_FALSE(days.isExpanded(2));
    EXPECT_FALSE(days.rowRect(0, 0).isEmpty());
    EXPECT_TRUE(days.rowRect(1, 0).isEmpty());

    // Closing today and opening an older day, by mouse and by keyboard.
    QTest::mouseClick(&days, Qt::LeftButton, {}, days.headerRect(0).center().toPoint());
    days.setFocus();
    days.toggle(2);
    view.reload();
    ASSERT_TRUE(landed(view));
    EXPECT_FALSE(days.isExpanded(0));
    EXPECT_FALSE(days.isExpanded(1));
    EXPECT_TRUE(days.isExpanded(2));

    // Past midnight, the former today closes unless the user chose; here the
    // user's choice stays.
    f.now = noon(-1);
    days.update();
    EXPECT_FALSE(days.isExpanded(0));
}

TEST(HistoryView, TheFormerTodayClosesAfterMidnight) {
    HistoryFixture f;
    f.log->append(historyRecord("/home/u/a", noon(0)));
    auto& view = f.open();
    EXPECT_TRUE(view.dayList()->isExpanded(0));
    f.now = noon(-1);
    EXPECT_FALSE(view.dayList()->isExpanded(0));
}

TEST(HistoryView, TheKeyboardOpensDaysAndPressesReveal) {
    HistoryFixture f;
    const fs::path copy = f.folder.write("Trash/files/a", "x");
    f.log->append(historyRecord("/home/u/a", noon(1), copy));
    auto& view = f.open();
    auto& days = *view.dayList();
    days.setFocus();
    ASSERT_TRUE(test::runUntil([&] { return days.hasFocus(); }));
    QTest::keyClick(&days, Qt::Key_Down);
    EXPECT_FALSE(days.isExpanded(0));
    QTest::keyClick(&days, Qt::Key_Space);
    EXPECT_TRUE(days.isExpanded(0));
    QTest::keyClick(&days, Qt::Key_Down);
    QTest::keyClick(&days, Qt::Key_Return);
    EXPECT_EQ(f.reveal->shown, std::vector<fs::path>{copy});
    EXPECT_FALSE(days.accessibleDescription().isEmpty());
}

TEST(HistoryView, RevealShowsOnlyWhileTheCopyExists) {
    HistoryFixture f;
    const fs::path copy = f.folder.write("Trash/files/a", "x");
    const fs::path link = f.folder / "Trash/files/link";
    fs::create_symlink(f.folder / "nowhere", link);
    f.log->append(historyRecord("/home/u/a", noon(0), copy));
    f.log->append(historyRecord("/home/u/gone-for-good", noon(0)));
    f.log->append(historyRecord("/home/u/link", noon(0), link));
    auto& view = f.open();
    auto& days = *view.dayList();

    EXPECT_TRUE(days.showsReveal(0, 0));
    EXPECT_FALSE(days.showsReveal(0, 1)) << "deleted for good";
    EXPECT_TRUE(days.showsReveal(0, 2)) << "a link is looked at, not followed";
    EXPECT_FALSE(days.revealRect(0, 0).isEmpty());
    EXPECT_TRUE(days.revealRect(0, 1).isEmpty());

    QTest::mouseClick(&days, Qt::LeftButton, {}, days.revealRect(0, 0).center().toPoint());
    EXPECT_EQ(f.reveal->shown, std::vector<fs::path>{copy});

    // Emptied from the Trash between drawing and pressing: nothing happens.
    fs::remove(copy);
    days.pressReveal(0, 0);
    EXPECT_EQ(f.reveal->shown.size(), 1u);
    EXPECT_FALSE(days.showsReveal(0, 0));
}

TEST(HistoryView, ReloadsWhenShownAndWhenTheApplicationBecomesActive) {
    HistoryFixture f;
    f.log->append(historyRecord("/home/u/a", noon(1)));
    auto& view = f.open();
    EXPECT_EQ(view.dayList()->days().size(), 1u);

    f.log->append(historyRecord("/home/u/b", noon(0)));
    EXPECT_EQ(view.dayList()->days().size(), 1u) << "nothing else reloads";
    view.applicationBecameActive();
    ASSERT_TRUE(landed(view));
    EXPECT_EQ(view.dayList()->days().size(), 2u);

    view.hide();
    f.log->append(historyRecord("/home/u/c", noon(2)));
    view.applicationBecameActive();
    EXPECT_FALSE(view.isReading()) << "hidden: no reload";
    EXPECT_EQ(view.dayList()->days().size(), 2u);
    view.show();
    ASSERT_TRUE(landed(view));
    EXPECT_EQ(view.dayList()->days().size(), 3u);
}

TEST(HistoryView, TheFirstPaintComesBeforeTheReadLands) {
    HistoryFixture f;
    f.log->append(historyRecord("/home/u/a", noon(0)));
    HeldReads held;
    auto& view = f.open(nullptr, &held);
    test::settle();
    ASSERT_EQ(held.jobs.size(), 1u) << "the read went to the background";
    EXPECT_TRUE(view.isReading());
    EXPECT_TRUE(view.showsEmptyState()) << "what the screen showed before: nothing read yet";
    EXPECT_TRUE(view.dayList()->days().empty());
    const QImage painted = view.grab().toImage();
    EXPECT_FALSE(painted.isNull());

    ASSERT_TRUE(held.finish(view));
    EXPECT_FALSE(view.showsEmptyState());
    EXPECT_EQ(view.dayList()->days().size(), 1u);
}

TEST(HistoryView, ReloadsWhileAReadRunsCoalesceIntoOneMore) {
    HistoryFixture f;
    f.log->append(historyRecord("/home/u/a", noon(1)));
    HeldReads held;
    auto& view = f.open(nullptr, &held);
    test::settle(); // the activation a first show may bring is folded in too
    ASSERT_EQ(held.jobs.size(), 1u);
    view.reload();
    view.applicationBecameActive();
    view.reload();
    EXPECT_EQ(held.jobs.size(), 1u) << "no second read while one runs";

    // The running read ends; one more starts and sees what changed meanwhile.
    f.log->append(historyRecord("/home/u/b", noon(0)));
    held.jobs[0]();
    ASSERT_TRUE(test::runUntil([&] { return held.jobs.size() == 2; }));
    EXPECT_TRUE(view.isReading());
    held.jobs[1]();
    ASSERT_TRUE(landed(view));
    EXPECT_EQ(view.dayList()->days().size(), 2u);
    test::settle();
    EXPECT_EQ(held.jobs.size(), 2u) << "at most one more";
}

TEST(HistoryView, AScreenClosedBeforeItsReadLandsDropsTheResult) {
    HistoryFixture f;
    f.log->append(historyRecord("/home/u/a", noon(0)));
    HeldReads held;
    f.open(nullptr, &held);
    ASSERT_EQ(held.jobs.size(), 1u);
    f.view.reset();
    held.jobs[0]();
    test::settle();

    // The same on the real background: the screen goes while its worker reads.
    f.open();
    f.view->reload();
    f.view.reset();
    QThreadPool::globalInstance()->waitForDone();
    test::settle();
    SUCCEED();
}

TEST(HistoryView, PathsAreShownWithTheHomeAsTildeIsolatedAndEscaped) {
    const QString open = QStringLiteral("\u2068");
    const QString close = QStringLiteral("\u2069");
    const struct {
        const char* path;
        QString shown;
    } cases[] = {
        {"/home/u/Library/Caches", open + "~/Library/Caches" + close},
        {"/home/u", open + "/home/u" + close},
        {"/home/user2/a", open + "/home/user2/a" + close},
        {"/opt/Tool.app", open + "/opt/Tool.app" + close},
        {"Docker prune", open + "Docker prune" + close},
        {"/home/u/evil\u202Etxt", open + "~/evil\\u{202E}txt" + close},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HistoryDays::shownPath(c.path, "/home/u"), c.shown) << c.path;
    }
}

// The columns where a row's path is inked, in the days list as drawn.
std::pair<int, int> inkedColumns(const QImage& image, const QRectF& where) {
    const QRect area = where.toAlignedRect().intersected(image.rect());
    const QRgb paper = image.pixel(area.left() + area.width() / 2, area.top());
    int first = -1;
    int last = -1;
    for (int x = area.left(); x <= area.right(); ++x) {
        for (int y = area.top(); y <= area.bottom(); ++y) {
            const QRgb pixel = image.pixel(x, y);
            if (std::abs(qGray(pixel) - qGray(paper)) > 60) {
                first = first < 0 ? x : first;
                last = x;
                break;
            }
        }
    }
    return {first, last};
}

TEST(HistoryView, NewUserRightToLeftRowsKeepThePathAtTheLeadingSideAndTheSizesInOneColumn) {
    // Sizes of very different widths: the path starts at the same place on
    // every row, at the row's leading side, and the sizes share one column
    // at the trailing side.
    for (const auto direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        HistoryFixture f;
        f.log->append(historyRecord("/home/u/a", noon(0), std::nullopt, 4096));
        f.log->append(historyRecord("/home/u/b", noon(0), std::nullopt, 123'456'789'012));
        f.view = std::make_unique<HistoryView>(
            *f.store, HistoryView::Parts{f.log, [&f] { return f.now; }, "/home/u", f.reveal, nullptr, Timers::live()});
        f.view->setLayoutDirection(direction);
        f.view->resize(720, 640);
        f.view->show();
        ASSERT_TRUE(landed(*f.view));
        auto& days = *f.view->dayList();
        ASSERT_TRUE(days.isExpanded(0));
        const bool rtl = direction == Qt::RightToLeft;
        const QRectF firstPath = days.pathRect(0, 0);
        const QRectF secondPath = days.pathRect(0, 1);
        const QRectF firstSize = days.sizeRect(0, 0);
        const QRectF secondSize = days.sizeRect(0, 1);
        EXPECT_EQ(firstSize.left(), secondSize.left());
        EXPECT_EQ(firstSize.width(), secondSize.width());
        EXPECT_EQ(firstPath.left(), secondPath.left());
        EXPECT_EQ(firstPath.right(), secondPath.right());
        EXPECT_EQ(rtl, firstSize.right() < firstPath.left()) << "the size is on the trailing side";

        // Drawn: the path's ink starts at the leading edge of its place, far
        // from the size, on both rows alike.
        test::settle();
        const QImage image = days.grab().toImage();
        for (const auto& path : {firstPath, secondPath}) {
            const auto [first, last] = inkedColumns(image, path);
            ASSERT_GE(first, 0) << (rtl ? "rtl" : "ltr");
            if (rtl) {
                EXPECT_GT(last, path.right() - 12) << "the path starts at the right, away from the size";
                EXPECT_GT(first, path.center().x());
            } else {
                EXPECT_LT(first, path.left() + 12);
                EXPECT_LT(last, path.center().x());
            }
        }
    }
}

TEST(LifetimeCard, FactsListWhatIsKnown) {
    duruzivoza::RemovalTotals totals = duruzivoza::RemovalTotals::empty();
    EXPECT_FALSE(LifetimeCard::figure(totals));
    totals.bytes = 5000;
    EXPECT_FALSE(LifetimeCard::figure(totals)) << "the count decides";

    totals.itemCount = 1;
    totals.firstRemoval = noon(3);
    const QString one = LifetimeCard::facts(totals);
    EXPECT_TRUE(LifetimeCard::figure(totals));
    EXPECT_EQ(one.count(QStringLiteral(" \u00B7 ")), 2);

    totals.applicationCount = 2;
    totals.firstRemoval.reset();
    const QStringList parts = LifetimeCard::facts(totals).split(QStringLiteral(" \u00B7 "));
    ASSERT_EQ(parts.size(), 3);
    EXPECT_TRUE(parts[1].contains("2"));
}

TEST(HistoryRevealOnBus, TheFileManagerIsAskedToShowTheTrashCopy) {
    if (!test::hasSessionBus()) {
        GTEST_SKIP() << "needs a private session bus (CTest runs it under dbus-run-session)";
    }
    test::FakeFileManagerOnBus fake{QStringLiteral("history-manager")};
    ASSERT_TRUE(fake.isRegistered());
    auto& manager = fake.manager;

    HistoryFixture f;
    const fs::path copy = f.folder.write("Trash/files/Report.pdf", "x");
    f.log->append(historyRecord("/home/u/Report.pdf", noon(0), copy));
    std::vector<fs::path> told;
    auto& view = f.open(std::make_shared<DesktopFileReveal>(QDBusConnection::sessionBus(),
                                                            [&](const fs::path& path) { told.push_back(path); }));
    view.dayList()->pressReveal(0, 0);
    ASSERT_TRUE(test::runUntil([&] { return !manager.shown.empty(); }));
    EXPECT_EQ(manager.shown.front(),
              QStringList{QUrl::fromLocalFile(QString::fromStdString(copy.string())).toString()});
    EXPECT_TRUE(told.empty());
}

} // namespace
} // namespace deruzev
