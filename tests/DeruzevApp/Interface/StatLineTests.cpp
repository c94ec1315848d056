// The hero figure line: a button only while stated and given an action,
// invisible but in its place when not stated.
#include "Overview/StatLine.h"

#include <gtest/gtest.h>

#include <QTest>

using namespace deruzev;

namespace {

HeroStat figure(bool stated, std::optional<std::string> help = std::nullopt) {
    return HeroStat{HeroStat::Kind::unselected, "Left to you", "1.5 GB", std::move(help), stated};
}

} // namespace

TEST(StatLine, AStatedLineWithAnActionIsAButtonNamedByLabelAndValue) {
    int opened = 0;
    StatLine line(figure(true), [&opened] { ++opened; });
    line.resize(line.sizeHint());
    EXPECT_TRUE(line.opens());
    EXPECT_EQ(line.focusPolicy(), Qt::StrongFocus);
    EXPECT_EQ(line.accessibleName(), QStringLiteral("Left to you, 1.5 GB"));
    EXPECT_FALSE(line.chevronRect().isEmpty());
    QTest::mouseClick(&line, Qt::LeftButton, {}, line.rect().center());
    EXPECT_EQ(opened, 1);
    line.setFocus();
    QTest::keyClick(&line, Qt::Key_Space);
    EXPECT_EQ(opened, 2);
}

TEST(StatLine, ALineNotStatedKeepsItsPlaceButIsNeitherSeenNorReached) {
    int opened = 0;
    StatLine stated(figure(true), [&opened] { ++opened; });
    StatLine hidden(figure(false, "why"), [&opened] { ++opened; });
    EXPECT_EQ(hidden.sizeHint(), stated.sizeHint());
    EXPECT_FALSE(hidden.opens());
    EXPECT_EQ(hidden.focusPolicy(), Qt::NoFocus);
    EXPECT_TRUE(hidden.accessibleName().isEmpty());
    EXPECT_TRUE(hidden.toolTip().isEmpty());
    hidden.resize(hidden.sizeHint());
    QTest::mouseClick(&hidden, Qt::LeftButton, {}, hidden.rect().center());
    EXPECT_EQ(opened, 0);
    // Without an action a stated line is read but not focusable.
    StatLine plain(figure(true, "<b>detail</b>"), {});
    EXPECT_EQ(plain.focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(plain.toolTip(), QStringLiteral("&lt;b&gt;detail&lt;/b&gt;"));
    EXPECT_TRUE(plain.chevronRect().isEmpty());
}

TEST(StatLine, TheValueNeverOverlapsTheLabelInEitherDirection) {
    for (const auto direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        StatLine line(figure(true), [] {});
        line.setLayoutDirection(direction);
        line.resize(line.sizeHint());
        EXPECT_FALSE(line.labelRect().intersects(line.valueRect()));
        EXPECT_FALSE(line.valueRect().intersects(line.chevronRect()));
        EXPECT_TRUE(QRectF(line.rect()).contains(line.chevronRect()));
        if (direction == Qt::RightToLeft) {
            EXPECT_GT(line.labelRect().left(), line.valueRect().left());
        }
    }
}
