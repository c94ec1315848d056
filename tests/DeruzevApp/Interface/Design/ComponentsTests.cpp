/*
 * Checks the measurements, colours and drawing of the interface's reusable widgets. Many tests
 * give a widget a known size and then read back the rectangles or widths it works out from that
 * size, mostly without showing it; others call static calculations with a table of cases. The
 * meter's animation needs the event loop, and the text direction test compares rendered images
 * pixel by pixel. One test forces the shared appearance to light and releases it at its end.
 */
#include "DeruzevApp/Support/EventLoop.h"
#include "Interface/Design/Components.h"
#include "Interface/Design/TokenLabel.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <cmath>
#include <limits>

using namespace deruzev;

TEST(Meter, FillWidthOnA200By4Track) {
    struct Case {
        double fraction;
        double fill;
    };
    // The fill is the fraction times the track width, held between the track height and the full
    // width once it is above zero: 0.001 × 200 is 0.2, which is raised to 4.
    const Case cases[] = {
        {0.001, 4}, // a positive sliver still shows a round dot
        {0.5, 100}, // proportional
        {1.0, 200}, // full
        {1.5, 200}, // over-full fills the track exactly
        {0.0, 0},   // nothing
        {-1.0, 0},  // below nothing
        {std::numeric_limits<double>::quiet_NaN(), 0},
        {std::numeric_limits<double>::infinity(), 200},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(Meter::fillWidth(c.fraction, 200, 4), c.fill) << c.fraction;
        Meter meter(c.fraction, Brand::labelTeal(), 4);
        meter.resize(200, 4);
        EXPECT_EQ(meter.height(), 4);
        EXPECT_DOUBLE_EQ(meter.targetFillWidth(), c.fill) << c.fraction;
        // A new meter stands at its target at once, with no event loop running; only a later
        // change is animated.
        EXPECT_DOUBLE_EQ(meter.shownFillWidth(), c.fill) << c.fraction;
    }
}

TEST(Meter, AChangeMovesToItsTargetWithTheSettleSpring) {
    Meter meter(0.2, Brand::labelTeal(), 4);
    meter.resize(200, 4);
    meter.show();
    meter.setFraction(0.8);
    // The target jumps to 0.8 × 200 = 160 at once, while the shown width sets out from 0.2 × 200 =
    // 40.
    EXPECT_DOUBLE_EQ(meter.targetFillWidth(), 160);
    EXPECT_LT(meter.shownFillWidth(), 160);
    // The comparison is exact on purpose: the spring must finish on the target itself, since
    // merely coming close would never end the wait.
    ASSERT_TRUE(deruzev::test::runUntil([&] { return meter.shownFillWidth() == 160; }));
}

TEST(MonoLabel, UpperCaseFollowsTheLanguage) {
    struct Case {
        const char* locale;
        const char* text;
        const char* shown;
    };
    // Turkish turns i into a dotted capital, while English drops the dot. The German case shows
    // that the result can be longer than the source, six letters becoming seven, so sizes must be
    // taken from the shown text.
    const Case cases[] = {
        {"tr_TR", "bilgi işlem", "BİLGİ İŞLEM"},
        {"en_US", "bilgi işlem", "BILGI IŞLEM"},
        {"de_DE", "straße", "STRASSE"},
    };
    for (const auto& c : cases) {
        MonoLabel label(QString::fromUtf8(c.text), std::nullopt, Brand::secondaryLabel(), 1.4);
        // The locale is set after construction, so the label may not settle its capitals once and
        // for all in the constructor.
        label.setLocale(QLocale(QString::fromLatin1(c.locale)));
        EXPECT_EQ(label.shownText().toStdString(), c.shown) << c.locale;
    }
}

TEST(MonoLabel, ASymbolStandsSevenPointsBeforeTheText) {
    MonoLabel plain(QStringLiteral("memory"), std::nullopt, Brand::labelTeal(), 1.4);
    plain.resize(plain.sizeHint());
    EXPECT_TRUE(plain.symbolRect().isNull());
    EXPECT_DOUBLE_EQ(plain.textRect().left(), 0);

    // The symbol and its gap have to be counted in the size hint as well, or the text would be
    // short of room by that much.
    MonoLabel withSymbol(QStringLiteral("memory"), QStringLiteral("memorychip"), Brand::labelTeal(), 1.4);
    withSymbol.resize(withSymbol.sizeHint());
    EXPECT_DOUBLE_EQ(withSymbol.textRect().left() - withSymbol.symbolRect().right(), 7);
    EXPECT_GT(withSymbol.sizeHint().width(), plain.sizeHint().width());
}

TEST(MonoLabel, NewUserCaptionsAreNotLetterSpacedInScriptsThatJoinLetters) {
    struct Case {
        const char* text;
        bool joins;
    };
    // Letters decide, not digits, spaces or signs: Arabic followed by a figure still joins, and
    // text without any letter does not.
    const Case cases[] = {
        {"memory", false},
        {"\u0627\u0644\u0630\u0627\u0643\u0631\u0629", true}, // Arabic
        {"\u0630\u0627\u0643\u0631\u0629 2", true},           // Arabic with a digit
        {"\u041f\u0430\u043c\u044f\u0442\u044c", false},      // Cyrillic does not join
        {"\u30e1\u30e2\u30ea", false},                        // Japanese
        {"\u0710\u0712\u0713", true},                         // Syriac
        {"42 %", false},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(Typography::joinsLetters(text), c.joins) << c.text;
        // Extra space would tear apart letters that are written connected, so the requested 1.4
        // becomes 0 for those scripts.
        const QFont font = Typography::tracked(Typography::monospaced(11), 1.4, text);
        // QFont stores the spacing in 64ths, so 1.4 comes back slightly off and needs the
        // tolerance.
        EXPECT_NEAR(font.letterSpacing(), c.joins ? 0.0 : 1.4, 0.02) << c.text;
        // The label is measured and drawn with the same spacing.
        MonoLabel label(text, std::nullopt, Brand::secondaryLabel(), 1.4);
        // The same text with no tracking serves as the measure: joined scripts must come out equal
        // to it, the others wider.
        MonoLabel untracked(text, std::nullopt, Brand::secondaryLabel(), 0);
        if (c.joins) {
            EXPECT_EQ(label.sizeHint(), untracked.sizeHint()) << c.text;
            EXPECT_EQ(MonoLabel::size(text, false, 1.4, QLocale()), MonoLabel::size(text, false, 0, QLocale()));
        } else {
            EXPECT_GT(label.sizeHint().width(), untracked.sizeHint().width()) << c.text;
        }
    }
}

TEST(TokenLabel, NewUserTheParagraphRunsInTheLabelsDirectionWhateverItsFirstLetter) {
    // An Arabic sentence that starts with a figure and ends with a full
    // stop: right to left, the figure stays with its unit and the stop ends
    // the sentence on the left. A right-to-left mark in front makes any
    // paragraph right to left, so the label must draw the same without it;
    // the toolkit's own label, which goes by the first letter, does not.
    const QString sentence = QString::fromUtf8("12 MB \u0645\u062a\u0627\u062d.");
    // Renders a label at a fixed size and font on white, so two images can differ only in what the
    // label draws. The label becomes a child of the local holder and is deleted with it, so it
    // must be created with new and not be used after the call.
    auto drawn = [&](QLabel* label, Qt::LayoutDirection direction) {
        QWidget holder;
        holder.setLayoutDirection(direction);
        holder.resize(240, 30);
        label->setParent(&holder);
        label->setFont(Typography::system(12));
        label->setGeometry(0, 0, 240, 30);
        QImage image(240, 30, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        label->render(&image);
        return image;
    };
    // Black is given for both looks, so the current appearance has no influence on the images.
    const AppearanceColor black(Qt::black, Qt::black);
    const QImage marked = drawn(new TokenLabel(QChar(0x200F) + sentence, black), Qt::RightToLeft);
    EXPECT_EQ(drawn(new TokenLabel(sentence, black), Qt::RightToLeft), marked);
    // This is the counter-check: the first letter here is the Latin M, so the toolkit's label
    // orders the sentence left to right. If it matched the marked image, the equality above would
    // prove nothing.
    auto* plain = new QLabel(sentence);
    QPalette palette = plain->palette();
    // The text colour is matched to the token labels, so that the images cannot differ through
    // colour alone.
    palette.setColor(QPalette::WindowText, Qt::black);
    plain->setPalette(palette);
    EXPECT_NE(drawn(plain, Qt::RightToLeft), marked) << "the two orders differ";
    // Left to right, a sentence that starts with a Latin letter is drawn as before.
    EXPECT_EQ(drawn(new TokenLabel(QStringLiteral("12 MB free."), black), Qt::LeftToRight),
              drawn(new TokenLabel(QChar(0x200E) + QStringLiteral("12 MB free."), black), Qt::LeftToRight));
}

TEST(MonoChip, WithoutATintSecondaryTextAndTheChipEdge) {
    // The look is fixed so that the expected colours do not depend on the desktop running the
    // tests.
    Appearance::shared().force(Scheme::light);
    MonoChip plain(QStringLiteral("42"), std::nullopt);
    EXPECT_EQ(plain.textColour(), Brand::secondaryLabel().resolved(Scheme::light));
    EXPECT_EQ(plain.outlineColour(), Brand::chipEdge().resolved(Scheme::light));
    // A tint replaces both the text colour and the outline.
    MonoChip tinted(QStringLiteral("42"), Brand::danger());
    EXPECT_EQ(tinted.textColour(), Brand::danger().resolved(Scheme::light));
    EXPECT_EQ(tinted.outlineColour(), Brand::danger().resolved(Scheme::light));
    Appearance::shared().force(std::nullopt);
}

TEST(Figure, ShrinksToSeventyPercentAndNoFurther) {
    Figure figure(QStringLiteral("1,234,567.89"), QStringLiteral("GB"));
    const double natural = figure.sizeHint().width();
    EXPECT_DOUBLE_EQ(figure.scale(natural + 10), 1.0);
    // Available width over natural width gives the scale, so 80 percent of the room gives about
    // 0.8. The tolerance leaves room for rounding in the widths.
    EXPECT_NEAR(figure.scale(natural * 0.8), 0.8, 0.02);
    // At 30 percent the ratio falls below the floor, and the scale stops at Figure::minimumScale.
    EXPECT_DOUBLE_EQ(figure.scale(natural * 0.3), Figure::minimumScale);
    Figure bare(QStringLiteral("12"), std::nullopt);
    EXPECT_LT(bare.sizeHint().width(), Figure(QStringLiteral("12"), QStringLiteral("GB")).sizeHint().width());
}

TEST(CapsuleButton, BodyOpacity) {
    // With the first argument false the second makes no difference: the opacity is 0.45 either
    // way.
    EXPECT_DOUBLE_EQ(CapsuleButton::bodyOpacity(false, false), 0.45);
    EXPECT_DOUBLE_EQ(CapsuleButton::bodyOpacity(false, true), 0.45);
    EXPECT_DOUBLE_EQ(CapsuleButton::bodyOpacity(true, true), 0.84);
    EXPECT_DOUBLE_EQ(CapsuleButton::bodyOpacity(true, false), 1.0);
}

TEST(CapsuleButton, PaddingAroundTheLabel) {
    CapsuleButton button(QStringLiteral("Clean"), CapsuleStyle::secondary);
    const QFontMetricsF metrics(Typography::system(13, QFont::DemiBold));
    // The 40 across and 20 down are totals for both sides together. Fractions are rounded up, so
    // the label is never a part of a pixel short.
    EXPECT_EQ(button.sizeHint().width(), static_cast<int>(std::ceil(40 + metrics.horizontalAdvance("Clean"))));
    EXPECT_EQ(button.sizeHint().height(), static_cast<int>(std::ceil(20 + metrics.height())));
}

TEST(TabTint, InheritedDownTheTreeWithTheAccentOutsideAnyTab) {
    QWidget outside;
    // No ancestor carries a tint here, so the lookup falls back on the accent.
    EXPECT_EQ(TabTint::of(&outside), Brand::accent());
    QWidget tab;
    QWidget middle(&tab);
    QWidget leaf(&middle);
    TabTint::set(&tab, tint(AppTab::memory));
    EXPECT_EQ(TabTint::of(&leaf), Brand::labelGreen());
    // The nearest ancestor with a tint wins. The leaf follows this change at once, so it keeps no
    // copy of the green it reported before, and the tab above is not affected.
    TabTint::set(&middle, Brand::labelSky());
    EXPECT_EQ(TabTint::of(&leaf), Brand::labelSky());
    EXPECT_EQ(TabTint::of(&tab), Brand::labelGreen());
}

// A long subtitle gives way: cut with an ellipsis, between the title and the
// trailing control, at least 16 points from the control, in both directions.
TEST(PageHeader, ALongSubtitleIsCutAndOverlapsNeitherTitleNorTrailing) {
    // Twelve repeats are far wider than the 640 points given below, so the subtitle has to be cut.
    const QString subtitle = QStringLiteral("Measured a moment ago · ").repeated(12);
    for (const auto direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        PageHeader header(QStringLiteral("Cleanup"), subtitle, new QPushButton(QStringLiteral("Rescan")));
        header.setLayoutDirection(direction);
        header.resize(640, header.sizeHint().height());
        const auto title = header.titleRect();
        const auto sub = header.subtitleRect();
        // The type is written out because right() of a QRectF is left plus width, while an integer
        // QRect gives one less, which would upset the edge checks below.
        const QRectF trailing = header.trailingRect();
        const auto where = direction == Qt::LeftToRight ? "left to right" : "right to left";

        EXPECT_TRUE(header.shownSubtitle().endsWith(QChar(0x2026))) << where;
        EXPECT_LT(header.shownSubtitle().size(), subtitle.size()) << where;
        EXPECT_FALSE(sub.intersects(title)) << where;
        EXPECT_FALSE(sub.intersects(trailing)) << where;
        EXPECT_TRUE(QRectF(header.rect()).contains(title)) << where;
        EXPECT_TRUE(QRectF(header.rect()).contains(trailing)) << where;
        // The title keeps its full text width; the subtitle alone gives up room.
        EXPECT_DOUBLE_EQ(title.width(),
                         QFontMetricsF(Typography::system(22, QFont::DemiBold)).horizontalAdvance("Cleanup"))
            << where;
        // The two branches mirror each other. Left to right, the title starts at 28 and the
        // trailing control ends at 640 - 28 = 612; right to left, the title ends at 612 and the
        // control starts at 28.
        if (direction == Qt::LeftToRight) {
            EXPECT_DOUBLE_EQ(title.left(), 28) << where;
            EXPECT_DOUBLE_EQ(sub.left() - title.right(), 14) << where;
            EXPECT_GE(trailing.left() - sub.right(), 16) << where;
            EXPECT_DOUBLE_EQ(trailing.right(), 640 - 28) << where;
        } else {
            EXPECT_DOUBLE_EQ(640 - title.right(), 28) << where;
            EXPECT_DOUBLE_EQ(title.left() - sub.right(), 14) << where;
            EXPECT_GE(sub.left() - trailing.right(), 16) << where;
            EXPECT_DOUBLE_EQ(trailing.left(), 28) << where;
        }
    }
}

TEST(PageHeader, AShortSubtitleShowsWholeAndNoRoomShowsNone) {
    PageHeader roomy(QStringLiteral("Space"), QStringLiteral("two modules"), new QLabel(QStringLiteral("x")));
    roomy.resize(800, roomy.sizeHint().height());
    EXPECT_EQ(roomy.shownSubtitle(), QStringLiteral("two modules"));

    PageHeader narrow(QStringLiteral("Space"), QStringLiteral("two modules"), new QLabel(QStringLiteral("x")));
    // The minimum size reserves nothing for the subtitle, so at that width it disappears entirely
    // instead of leaving a lone ellipsis, while title and trailing control still do not overlap.
    narrow.resize(narrow.minimumSizeHint());
    EXPECT_TRUE(narrow.shownSubtitle().isEmpty()) << narrow.shownSubtitle().toStdString();
    EXPECT_DOUBLE_EQ(narrow.subtitleRect().width(), 0);
    EXPECT_GE(narrow.trailingRect().left(), narrow.titleRect().right());
}
