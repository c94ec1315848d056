#include "Interface/Access/AccessObstacleList.h"
#include "Interface/Access/AccessObstacleRow.h"
#include "Interface/Frame/FileReveal.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>
#include <cerrno>
#include <cmath>
#include <memory>
#include <vector>

using namespace deruzev;
using duruzivoza::AccessObstacle;
namespace fs = std::filesystem;

namespace {

const fs::path obstacleHome = "/home/alice";

// Notes what it was asked to show.
struct ObstacleReveal final : FileReveal {
    std::vector<fs::path> items;
    std::vector<fs::path> folders;
    void reveal(const fs::path& item) override { items.push_back(item); }
    void showFolder(const fs::path& folder) override { folders.push_back(folder); }
};

AccessObstacle obstacle(fs::path url, std::optional<fs::path> root = std::nullopt,
                        std::optional<std::int32_t> error = std::nullopt) {
    return AccessObstacle{std::move(url), std::move(root), AccessObstacle::Kind::privacyControl, error};
}

QString isolated(const QString& text) { return QChar(0x2068) + text + QChar(0x2069); }

} // namespace

TEST(AccessObstacleRow, PathsShowBelowTheHomeWithATildeAndEverywhereElseInFull) {
    struct Case {
        fs::path path;
        QString shown;
    };
    const Case cases[] = {
        {"/home/alice", isolated("~")},
        {"/home/alice/", isolated("~")},
        {"/home/alice/Library/Mail", isolated("~/Library/Mail")},
        // A sibling whose name only begins like the home folder.
        {"/home/alice2/Documents", isolated("/home/alice2/Documents")},
        {"/var/lib/private", isolated("/var/lib/private")},
        // A control character in a name is shown, not obeyed.
        {"/home/alice/a\u202Eb", isolated("~/a\\u{202E}b")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AccessObstacleRow(obstacle(c.path), false, obstacleHome).pathText(), c.shown) << c.path;
    }
}

TEST(AccessObstacleRow, TheRootShowsOnlyWhenItDiffersFromThePlace) {
    EXPECT_EQ(AccessObstacleRow(obstacle("/home/alice/Library/Mail"), false, obstacleHome).rootText(), std::nullopt);
    EXPECT_EQ(AccessObstacleRow(obstacle("/home/alice/Library/Mail", "/home/alice/Library/Mail/"), false, obstacleHome)
                  .rootText(),
              std::nullopt);
    EXPECT_EQ(
        AccessObstacleRow(obstacle("/home/alice/Library/Mail", "/home/alice/Library"), false, obstacleHome).rootText(),
        QStringLiteral("Met under ") + isolated("~/Library"));
    EXPECT_EQ(AccessObstacleRow(obstacle("/srv/x/y", "/srv"), false, obstacleHome).rootText(),
              QStringLiteral("Met under ") + isolated("/srv"));
}

TEST(AccessObstacleRow, TheReasonShowsOnlyWhenAskedForAndKnown) {
    EXPECT_EQ(AccessObstacleRow(obstacle("/a/b", std::nullopt, EACCES), false, obstacleHome).reasonText(),
              std::nullopt);
    EXPECT_EQ(AccessObstacleRow(obstacle("/a/b"), true, obstacleHome).reasonText(), std::nullopt);
    EXPECT_EQ(AccessObstacleRow(obstacle("/a/b", std::nullopt, EACCES), true, obstacleHome).reasonText(),
              QStringLiteral("Permission denied."));
    EXPECT_EQ(AccessObstacleRow(obstacle("/a/b", std::nullopt, ENOENT), true, obstacleHome).reasonText(),
              QStringLiteral("The item no longer exists."));
    // Neither root nor reason: no detail line, the row is one path line high.
    const auto bare = AccessObstacleRow(obstacle("/a/b"), true, obstacleHome).layout(600);
    EXPECT_TRUE(bare.rootLine.isEmpty());
    EXPECT_TRUE(bare.reasonLine.isEmpty());
    const auto detailed = AccessObstacleRow(obstacle("/a/b", "/a", EPERM), true, obstacleHome).layout(600);
    EXPECT_FALSE(detailed.rootLine.isEmpty());
    EXPECT_EQ(detailed.reasonLine, QStringLiteral("Permission denied."));
    EXPECT_GE(detailed.height, bare.height);
    EXPECT_FALSE(detailed.root.intersects(detailed.reason));
}

TEST(AccessObstacleRow, TheButtonOpensTheContainingFolderWithNothingSelected) {
    struct Case {
        fs::path place;
        fs::path folder;
    };
    const Case cases[] = {
        {"/home/alice/Library/Mail", "/home/alice/Library"},
        {"/home/alice/Library/Mail/", "/home/alice/Library"},
        // Handed over unchanged whether or not it still exists.
        {"/no/such/place/file", "/no/such/place"},
        {"/", "/"},
    };
    for (const auto& c : cases) {
        ObstacleReveal reveal;
        AccessObstacleRow(obstacle(c.place), false, obstacleHome).reveal(reveal);
        EXPECT_TRUE(reveal.items.empty()) << c.place;
        EXPECT_EQ(reveal.folders, std::vector<fs::path>{c.folder}) << c.place;
    }
}

TEST(AccessObstacleRow, ALongPathTakesTwoLinesKeepingItsBeginningAndItsLastPart) {
    const QFont font = AccessObstacleRow::pathFont();
    const QFontMetricsF metrics(font);
    const double width = 200;
    std::string deep = "/home/alice/Library";
    for (int level = 0; level < 20; ++level) {
        deep += "/folder" + std::to_string(level);
    }
    deep += "/last-part.db";
    const AccessObstacleRow row(obstacle(deep), false, obstacleHome);
    const auto lines = AccessObstacleRow::pathLinesFor(row.pathText(), font, width, 2);
    ASSERT_EQ(lines.size(), 2);
    for (const auto& line : lines) {
        EXPECT_LE(metrics.horizontalAdvance(line), width);
        EXPECT_EQ(line.front(), QChar(0x2068));
        EXPECT_EQ(line.back(), QChar(0x2069));
    }
    EXPECT_TRUE(lines[0].startsWith(QChar(0x2068) + QStringLiteral("~/Library/")));
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("/last-part.db") + QChar(0x2069)));
    EXPECT_TRUE(lines[1].contains(QChar(0x2026)));

    // A short one stays on one line, whole.
    EXPECT_EQ(AccessObstacleRow::pathLinesFor(isolated("~/a"), font, width, 2), QStringList{isolated("~/a")});
    // The root line is cut in the middle on one line.
    const AccessObstacleRow rooted(obstacle(deep + "/x", fs::path(deep)), false, obstacleHome);
    const auto laid = rooted.layout(320);
    EXPECT_TRUE(laid.rootLine.contains(QChar(0x2026)));
    EXPECT_TRUE(laid.rootLine.endsWith(QStringLiteral("last-part.db") + QChar(0x2069)));
}

TEST(AccessObstacleList, ReasonsShowOnlyWhenTheCardsCausesDifferAndDividersStandBetweenRows) {
    auto reveal = std::make_shared<ObstacleReveal>();
    {
        AccessObstacleList same({obstacle("/a/1", std::nullopt, EACCES), obstacle("/a/2", std::nullopt, EACCES)},
                                obstacleHome, reveal);
        for (const auto& row : same.rows()) {
            EXPECT_EQ(row.reasonText(), std::nullopt);
        }
    }
    {
        // Absence of an error counts as a cause of its own.
        AccessObstacleList mixed(
            {obstacle("/a/1", std::nullopt, EACCES), obstacle("/a/2"), obstacle("/a/3", std::nullopt, ENOENT)},
            obstacleHome, reveal);
        mixed.resize(500, mixed.heightForWidth(500));
        EXPECT_EQ(mixed.rows()[0].reasonText(), QStringLiteral("Permission denied."));
        EXPECT_EQ(mixed.rows()[1].reasonText(), std::nullopt);
        EXPECT_EQ(mixed.rows()[2].reasonText(), QStringLiteral("The item no longer exists."));
        const auto lines = mixed.dividers();
        ASSERT_EQ(lines.size(), 2U);
        for (std::size_t index = 0; index < lines.size(); ++index) {
            EXPECT_DOUBLE_EQ(lines[index].x1(), AccessObstacleList::dividerIndent);
            EXPECT_GT(lines[index].y1(), mixed.rowRect(index).top());
            EXPECT_LT(lines[index].y1(), mixed.rowRect(index + 1).top());
        }
    }
    AccessObstacleList single({obstacle("/a/1")}, obstacleHome, reveal);
    single.resize(500, single.heightForWidth(500));
    EXPECT_TRUE(single.dividers().empty());
    EXPECT_EQ(single.height(), static_cast<int>(std::ceil(single.rowRect(0).height())));
}

TEST(AccessObstacleList, ButtonsOpenTheirFoldersByClickAndByKeyboard) {
    auto reveal = std::make_shared<ObstacleReveal>();
    AccessObstacleList list({obstacle("/home/alice/Library/Mail"), obstacle("/var/db/x")}, obstacleHome, reveal);
    list.resize(500, list.heightForWidth(500));
    QTest::mouseClick(&list, Qt::LeftButton, {}, list.buttonRect(1).center().toPoint());
    EXPECT_EQ(reveal->folders, std::vector<fs::path>{"/var/db"});
    // Clicking beside the buttons does nothing.
    QTest::mouseClick(&list, Qt::LeftButton, {}, list.rowRect(0).topLeft().toPoint() + QPoint(20, 10));
    EXPECT_EQ(reveal->folders.size(), 1U);

    QTest::keyClick(&list, Qt::Key_Up);
    EXPECT_EQ(list.focusedRow(), std::optional<std::size_t>(0));
    QTest::keyClick(&list, Qt::Key_Return);
    EXPECT_EQ(reveal->folders, (std::vector<fs::path>{"/var/db", "/home/alice/Library"}));
    EXPECT_TRUE(reveal->items.empty());

    // Mirrored right to left: the button stands at the leading (left) edge.
    list.setLayoutDirection(Qt::RightToLeft);
    EXPECT_LT(list.buttonRect(0).left(), list.width() / 2.0);
    QTest::mouseClick(&list, Qt::LeftButton, {}, list.buttonRect(0).center().toPoint());
    EXPECT_EQ(reveal->folders.back(), fs::path("/home/alice/Library"));
}
