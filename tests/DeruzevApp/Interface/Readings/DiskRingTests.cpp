// The disk ring: what its centre says, when its caption and legend show,
// that its text stays inside the hole, and that it ticks frames only while
// its mark travels on screen.
#include "DeruzevApp/Interface/LanguageScope.h"
#include "DeruzevApp/Interface/WidgetText.h"
#include "DeruzevApp/Support/EventLoop.h"
#include "Interface/Motion/MotionPreference.h"
#include "Interface/Readings/DiskRing.h"
#include "Interface/Readings/RingLegend.h"
#include "Interface/Readings/RingReading.h"
#include "Support/ByteCountText.h"
#include "Support/Localization.h"

#include <gtest/gtest.h>

#include <QFontInfo>

using namespace deruzev;
using duruzivoza::EstimateTotal;

namespace {

using deruzev::test::qL;
QString ringBytes(std::int64_t count) {
    return QString::fromStdString(duruzivoza::ByteCountText::file(count, duruzivoza::ByteCountText::Zero::digits));
}

constexpr std::int64_t ringGB = 1000LL * 1000 * 1000;

using deruzev::test::LanguageScope;
} // namespace

TEST(DiskRing, TheReadoutFollowsTheFigures) {
    LanguageScope en("en");
    struct Case {
        const char* name;
        std::optional<std::int64_t> used, total;
        EstimateTotal reclaimable;
        double fraction;
        QString figure, caption;
        bool accented;
    };
    const std::vector<Case> cases{
        {"free space", 400 * ringGB, 500 * ringGB, {}, 0.8, ringBytes(100 * ringGB), qL("ui.free"), false},
        {"reclaimable without capacity",
         std::nullopt,
         std::nullopt,
         {1, false},
         0,
         ringBytes(1),
         qL("ui.reclaimable"),
         true},
        {"lower bound",
         400 * ringGB,
         500 * ringGB,
         {3 * ringGB, true},
         0.8,
         QString::fromStdString(duruzivoza::L("ui.at_least", ringBytes(3 * ringGB).toStdString())),
         qL("ui.reclaimable"),
         true},
        {"nothing read", std::nullopt, std::nullopt, {}, 0, "?", qL("ui.disk_unavailable"), false},
        {"used unknown", std::nullopt, 500 * ringGB, {}, 0, "?", qL("ui.disk_unavailable"), false},
        {"over-full", 600 * ringGB, 500 * ringGB, {}, 1, ringBytes(0), qL("ui.free"), false},
        {"zero capacity", 0, 0, {}, 0, ringBytes(0), qL("ui.free"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DiskRing::Readout readout(c.used, c.total, c.reclaimable);
        EXPECT_DOUBLE_EQ(readout.fraction, c.fraction);
        EXPECT_EQ(readout.figure, c.figure);
        EXPECT_EQ(readout.caption, c.caption);
        EXPECT_EQ(readout.isAccented, c.accented);
    }
    EXPECT_FALSE(DiskRing::Readout(5, 10, EstimateTotal{0, false}).figure.startsWith('-'));
}

TEST(DiskRing, CaptionAndLegendShowFrom120PointsOnly) {
    LanguageScope en("en");
    const DiskRing::Figures figures{400 * ringGB, 500 * ringGB, {}, false};
    DiskRing small(figures, 119, std::nullopt, true, Timers::live());
    EXPECT_FALSE(small.showsCaption());
    EXPECT_EQ(small.legend(), nullptr);
    EXPECT_EQ(small.shownCentre().size(), 1u);

    DiskRing large(figures, 120, std::nullopt, true, Timers::live());
    EXPECT_TRUE(large.showsCaption());
    ASSERT_NE(large.legend(), nullptr);
    EXPECT_EQ(large.legend()->width(), 120);
    EXPECT_EQ(large.shownCentre().back().text, qL("ui.free"));

    DiskRing withoutLegend(figures, 220, 300.0, false, Timers::live());
    EXPECT_TRUE(withoutLegend.showsCaption());
    EXPECT_EQ(withoutLegend.legend(), nullptr);

    DiskRing wide(figures, 220, 300.0, true, Timers::live());
    ASSERT_NE(wide.legend(), nullptr);
    EXPECT_EQ(wide.legend()->width(), 300);
}

TEST(DiskRing, TheLegendStatesWhatIsKnown) {
    LanguageScope en("en");
    const auto known = RingLegend::rows(400 * ringGB, 500 * ringGB, false);
    ASSERT_EQ(known.size(), 3u);
    EXPECT_EQ(known[0].text,
              QString::fromStdString(duruzivoza::L("ui.free_of_total", ringBytes(100 * ringGB).toStdString(),
                                                   ringBytes(500 * ringGB).toStdString())));
    EXPECT_EQ(known[1].text,
              QString::fromStdString(duruzivoza::L("ring.used_bytes", ringBytes(400 * ringGB).toStdString())));
    EXPECT_EQ(known[2].text, QString::fromStdString(duruzivoza::L("ring.tessel_at", 80)));
    EXPECT_TRUE(known[0].isStated && known[1].isStated && known[2].isStated);

    const auto scanning = RingLegend::rows(400 * ringGB, 500 * ringGB, true);
    EXPECT_TRUE(scanning[0].isStated && scanning[1].isStated);
    EXPECT_FALSE(scanning[2].isStated);

    const auto unknown = RingLegend::rows(std::nullopt, 500 * ringGB, false);
    EXPECT_FALSE(unknown[0].isStated || unknown[1].isStated || unknown[2].isStated);
    EXPECT_EQ(unknown[1].text, QString::fromStdString(duruzivoza::L("ring.used_bytes", ringBytes(0).toStdString())));

    const auto overFull = RingLegend::rows(600 * ringGB, 500 * ringGB, false);
    EXPECT_EQ(overFull[2].text, QString::fromStdString(duruzivoza::L("ring.tessel_at", 100)));
    EXPECT_TRUE(overFull[0].text.startsWith(ringBytes(0)));
}

TEST(DiskRing, TheCentreTextStaysInsideTheHole) {
    const std::vector<QString> figures{"?",
                                       "1 byte",
                                       "100 GB",
                                       "999.99 GB",
                                       "at least 999.99 GB",
                                       "en az 999,99 GB",
                                       "ثلاثة آلاف جيجابايت على الأقل",
                                       "123456789012345678901234"};
    const std::vector<std::optional<QString>> captions{std::nullopt, QString("reclaimable"),
                                                       QString("geri kazanılabilir"), QString("disk okunamadı")};
    for (const double diameter : {74.0, 119.0, 120.0, 220.0}) {
        for (const auto& figure : figures) {
            for (const auto& caption : captions) {
                SCOPED_TRACE(QString("%1 %2 %3").arg(diameter).arg(figure, caption.value_or("-")).toStdString());
                const auto lines = DiskRing::centreLines(figure, caption, diameter);
                ASSERT_FALSE(lines.empty());
                const QPointF centre(diameter / 2, diameter / 2);
                const double radius = DiskRing::holeRadius(diameter);
                for (const auto& line : lines) {
                    EXPECT_GE(QFontInfo(line.font).pixelSize(), 9 - 0.5);
                    for (const QPointF corner :
                         {line.box.topLeft(), line.box.topRight(), line.box.bottomLeft(), line.box.bottomRight()}) {
                        EXPECT_LE(QLineF(centre, corner).length(), radius + 0.01);
                    }
                }
                // Nothing overlaps.
                for (std::size_t index = 1; index < lines.size(); ++index) {
                    EXPECT_LE(lines[index - 1].box.bottom(), lines[index].box.top() + 0.01);
                }
            }
        }
    }
    // A figure that fits on one line keeps its size.
    const auto plain = DiskRing::centreLines("100 GB", std::nullopt, 220);
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_NEAR(QFontInfo(plain[0].font).pixelSize(), 220 * 0.16, 1.0);
    // One a little too wide for its size is set smaller, not broken in two.
    for (const double diameter : {120.0, 220.0}) {
        for (const QString figure : {"76.35 GB", "88,88 GB", "999.99 MB"}) {
            SCOPED_TRACE(QString("%1 %2").arg(diameter).arg(figure).toStdString());
            const auto lines = DiskRing::centreLines(figure, QString("free"), diameter);
            ASSERT_EQ(lines.size(), 2u);
            EXPECT_EQ(lines[0].text, figure);
        }
    }
}

TEST(DiskRing, TheAccessibleNameIsTheWholeCentreText) {
    LanguageScope en("en");
    DiskRing ring({400 * ringGB, 500 * ringGB, {}, false}, 74, std::nullopt, true, Timers::live());
    EXPECT_EQ(ring.accessibleName(), ringBytes(100 * ringGB) + ", " + qL("ui.free"));
}

TEST(DiskRing, TheRingTicksOnlyWhileItsMarkTravelsOnScreen) {
    DiskRing ring({400 * ringGB, 500 * ringGB, {}, false}, 120, std::nullopt, true, Timers::live());
    // Hidden: neither a new head nor a scan ticks a frame.
    ring.setFigures({450 * ringGB, 500 * ringGB, {}, true});
    EXPECT_FALSE(ring.reading()->isTicking());
    EXPECT_DOUBLE_EQ(ring.reading()->head(), 0.9);
    EXPECT_FALSE(ring.reading()->hasPlaced()) << "nothing is placed before it comes on screen";

    ring.show();
    EXPECT_TRUE(ring.reading()->isTicking()) << "travelling on screen";
    ring.hide();
    EXPECT_FALSE(ring.reading()->isTicking()) << "hidden";
    ring.show();
    EXPECT_TRUE(ring.reading()->isTicking());

    // At rest: the head settles and then nothing ticks.
    ring.setFigures({450 * ringGB, 500 * ringGB, {}, false});
    ring.setFigures({250 * ringGB, 500 * ringGB, {}, false});
    EXPECT_TRUE(ring.reading()->isTicking()) << "the head moves";
    ASSERT_TRUE(test::runUntil([&] { return !ring.reading()->isTicking(); }));
    EXPECT_DOUBLE_EQ(ring.reading()->shownHead(), 0.5);
}

TEST(DiskRing, TheCentreFadesWhenTheFigureTurnsToReclaimableSpace) {
    LanguageScope en("en");
    MotionPreferenceScope motion(false);
    DiskRing ring({400 * ringGB, 500 * ringGB, {}, false}, 120, std::nullopt, true, Timers::live());
    ring.show();
    EXPECT_DOUBLE_EQ(ring.centreOpacity(), 1.0);
    ring.setFigures({400 * ringGB, 500 * ringGB, {2 * ringGB, false}, false});
    EXPECT_TRUE(ring.readout().isAccented);
    EXPECT_LT(ring.centreOpacity(), 1.0) << "fading in";
    EXPECT_EQ(ring.shownCentre().front().text, ringBytes(2 * ringGB));
    ASSERT_TRUE(test::runUntil([&] { return ring.centreOpacity() == 1.0; }));
    // Another reclaimable amount: no fade, the centre is the same kind.
    ring.setFigures({400 * ringGB, 500 * ringGB, {3 * ringGB, false}, false});
    EXPECT_DOUBLE_EQ(ring.centreOpacity(), 1.0);
}
