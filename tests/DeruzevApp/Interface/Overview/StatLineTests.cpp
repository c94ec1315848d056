// The hero figure line: a button only while stated and given an action,
// invisible but in its place when not stated.
#include "Interface/Design/DesignTokens.h"
#include "Interface/Overview/StatLine.h"

#include <gtest/gtest.h>

#include <QAccessible>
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

TEST(StatLine, ALineNotStatedIsLeftOutOfTheAccessibilityTreeAndTakesNoClicks) {
    StatLine hidden(figure(false), [] {});
    hidden.resize(hidden.sizeHint());
    hidden.show();
    auto* spoken = QAccessible::queryAccessibleInterface(&hidden);
    ASSERT_NE(spoken, nullptr);
    EXPECT_TRUE(spoken->state().invisible);
    EXPECT_FALSE(spoken->state().focusable);
    EXPECT_TRUE(hidden.testAttribute(Qt::WA_TransparentForMouseEvents)) << "clicks reach what lies under it";

    // Once stated it is a named button again.
    hidden.setStat(figure(true), [] {});
    EXPECT_FALSE(spoken->state().invisible);
    EXPECT_EQ(spoken->role(), QAccessible::Button);
    EXPECT_EQ(spoken->text(QAccessible::Name), QStringLiteral("Left to you, 1.5 GB"));
    EXPECT_FALSE(hidden.testAttribute(Qt::WA_TransparentForMouseEvents));
    // Without an action it is read as text, and without help it has no tooltip.
    hidden.setStat(figure(true), {});
    EXPECT_EQ(spoken->role(), QAccessible::StaticText);
    EXPECT_TRUE(hidden.toolTip().isEmpty());
}

TEST(StatLine, TheDotLeadsTheLineInTheAccentOnlyForTheSelectedFigure) {
    for (const auto direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        auto stat = figure(true);
        stat.id = HeroStat::Kind::selected;
        StatLine line(stat, {});
        line.setLayoutDirection(direction);
        line.resize(line.sizeHint());
        EXPECT_EQ(line.dotColour().current(), Brand::accent().current());
        EXPECT_DOUBLE_EQ(line.dotRect().width(), StatLine::dotSize);
        EXPECT_FALSE(line.dotRect().intersects(line.labelRect()));
        if (direction == Qt::LeftToRight) {
            EXPECT_DOUBLE_EQ(line.dotRect().left(), 0);
            EXPECT_DOUBLE_EQ(line.labelRect().left(), StatLine::dotSize + StatLine::gap);
        } else {
            EXPECT_DOUBLE_EQ(line.dotRect().right(), line.width());
            EXPECT_GT(line.dotRect().left(), line.labelRect().right());
        }
        for (const auto kind :
             {HeroStat::Kind::unselected, HeroStat::Kind::unavailable, HeroStat::Kind::otherVolumes}) {
            stat.id = kind;
            line.setStat(stat, {});
            EXPECT_EQ(line.dotColour().current(), Brand::secondaryLabel().current());
        }
    }
}
