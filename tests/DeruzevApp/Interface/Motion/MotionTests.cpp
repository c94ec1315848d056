// The shared movements on a fake clock: a number on a curve, a disclosure,
// a counting figure, an arrival, and the reduced-motion wish.
#include "DeruzevApp/Interface/FakeTimers.h"
#include "DeruzevApp/Interface/LanguageScope.h"
#include "Interface/Frame/RunningCount.h"
#include "Interface/Motion/Arrival.h"
#include "Interface/Motion/CountingFigure.h"
#include "Interface/Motion/Disclosure.h"
#include "Interface/Motion/MotionPreference.h"
#include "Interface/Motion/MotionValue.h"
#include "Interface/Readings/DiskRing.h"
#include "Store/Sessions/ModuleRow.h"
#include "Support/ByteCountText.h"
#include "Support/Localization.h"

#include <gtest/gtest.h>

#include <QDBusVariant>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QVBoxLayout>
#include <memory>

using namespace std::chrono_literals;
using deruzev::test::FakeTimers;

namespace deruzev {
namespace {

double curveAt(const Motion& motion, double progress) { return motion.curve.valueForProgress(progress); }

using test::LanguageScope;
// A shown window holding a disclosure with a body 100 points tall.
struct DisclosureFixture {
    explicit DisclosureFixture(bool open) : disclosure(new Disclosure(timers, open)) {
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        auto* body = new QLabel(QStringLiteral("body"));
        body->setFixedHeight(100);
        disclosure->setBody(body);
        column->addWidget(disclosure);
        column->addStretch();
        window.resize(200, 300);
        window.show();
    }
    FakeTimers timers;
    QWidget window;
    Disclosure* disclosure;
};

} // namespace

TEST(MotionValue, MovesOnTheCurveAndLandsExactly) {
    MotionPreferenceScope motion(false);
    FakeTimers timers;
    int frames = 0;
    MotionValue value(timers, 10, Brand::snap(), [&] { ++frames; });
    value.moveTo(30);
    EXPECT_DOUBLE_EQ(value.value(), 10);
    EXPECT_TRUE(value.isMoving());
    timers.advanceTo(65ms);
    EXPECT_NEAR(value.value(), 10 + 20 * curveAt(Brand::snap(), 0.5), 1e-9);
    EXPECT_GT(value.value(), 20); // an ease-out is past half way at half time
    EXPECT_LT(value.value(), 30);
    timers.advanceTo(130ms);
    EXPECT_EQ(value.value(), 30);
    EXPECT_FALSE(value.isMoving());
    timers.advanceTo(400ms);
    EXPECT_EQ(timers.pendingCount(), 0U) << "no frames at rest";
    EXPECT_GE(frames, 8); // about 60 a second, and one at the end
}

TEST(MotionValue, AnInterruptedMotionGoesOnFromWhereItStands) {
    MotionPreferenceScope motion(false);
    FakeTimers timers;
    MotionValue value(timers, 0, Brand::snap());
    value.moveTo(100);
    timers.advanceTo(40ms);
    const double standing = value.value();
    ASSERT_GT(standing, 0);
    ASSERT_LT(standing, 100);
    value.moveTo(0); // turned back
    EXPECT_DOUBLE_EQ(value.value(), standing);
    timers.advanceTo(40ms + 65ms);
    EXPECT_NEAR(value.value(), standing * (1 - curveAt(Brand::snap(), 0.5)), 1e-9);
    timers.advanceTo(40ms + 130ms);
    EXPECT_EQ(value.value(), 0);
}

TEST(MotionValue, LandsAtOnceWhenNotAnimatedReducedOrHidden) {
    FakeTimers timers;
    struct Case {
        const char* name;
        bool reduced;
        bool animated;
        bool shown;
    };
    for (const Case& c : {Case{"reduced motion", true, true, true}, Case{"not animated", false, false, true},
                          Case{"hidden", false, true, false}}) {
        MotionPreferenceScope motion(c.reduced);
        MotionValue value(timers, 0, Brand::settle());
        value.setShownTest([&c] { return c.shown; });
        value.moveTo(5, c.animated);
        EXPECT_EQ(value.value(), 5) << c.name;
        EXPECT_FALSE(value.isMoving()) << c.name;
        EXPECT_EQ(timers.pendingCount(), 0U) << c.name;
    }
}

TEST(MotionValue, AMotionLandsWhenItsViewIsHidden) {
    MotionPreferenceScope motion(false);
    FakeTimers timers;
    bool shown = true;
    MotionValue value(timers, 0, Brand::settle());
    value.setShownTest([&] { return shown; });
    value.moveTo(1);
    timers.advanceTo(50ms);
    ASSERT_TRUE(value.isMoving());
    shown = false;
    timers.advanceTo(70ms); // the next frame sees it hidden
    EXPECT_EQ(value.value(), 1);
    EXPECT_FALSE(value.isMoving());
    EXPECT_EQ(timers.pendingCount(), 0U);
}

TEST(DisclosureMotion, OpensThroughHeightOpacityAndChevron) {
    MotionPreferenceScope motion(false);
    DisclosureFixture fixture(false);
    Disclosure& disclosure = *fixture.disclosure;
    EXPECT_FALSE(disclosure.isVisible()) << "closed, it takes no room";
    EXPECT_EQ(disclosure.sizeHint().height(), 0);

    disclosure.setOpen(true);
    EXPECT_TRUE(disclosure.isVisible());
    EXPECT_EQ(disclosure.chevronAngle(), 0);
    // The fourth frame, about half way.
    fixture.timers.advanceTo(64ms);
    const double midway = curveAt(Brand::snap(), 64.0 / Brand::snap().durationMilliseconds);
    EXPECT_NEAR(disclosure.openness(), midway, 1e-9);
    EXPECT_NEAR(disclosure.chevronAngle(), 90 * midway, 1e-9);
    EXPECT_EQ(disclosure.sizeHint().height(), std::lround(100 * midway));
    auto* fade = qobject_cast<QGraphicsOpacityEffect*>(disclosure.body()->graphicsEffect());
    ASSERT_NE(fade, nullptr);
    EXPECT_NEAR(fade->opacity(), midway, 1e-9);

    fixture.timers.advanceTo(130ms);
    EXPECT_EQ(disclosure.openness(), 1);
    EXPECT_EQ(disclosure.chevronAngle(), 90);
    EXPECT_EQ(disclosure.sizeHint().height(), 100);
    EXPECT_EQ(disclosure.body()->graphicsEffect(), nullptr) << "no fade at rest";
}

TEST(DisclosureMotion, ClosingPlaysBackAndHidesAtTheEnd) {
    MotionPreferenceScope motion(false);
    DisclosureFixture fixture(true);
    Disclosure& disclosure = *fixture.disclosure;
    std::vector<bool> settled;
    QObject::connect(&disclosure, &Disclosure::settled, [&](bool open) { settled.push_back(open); });
    EXPECT_EQ(disclosure.chevronAngle(), 90);
    disclosure.setOpen(false);
    fixture.timers.advanceTo(65ms);
    EXPECT_NEAR(disclosure.openness(), 1 - curveAt(Brand::snap(), 0.5), 1e-9);
    EXPECT_TRUE(disclosure.isVisible());
    fixture.timers.advanceTo(200ms);
    EXPECT_EQ(disclosure.openness(), 0);
    EXPECT_FALSE(disclosure.isVisible());
    EXPECT_EQ(settled, std::vector<bool>{false});
}

TEST(DisclosureMotion, ReopeningMidwayGoesOnFromTheCurrentHeight) {
    MotionPreferenceScope motion(false);
    DisclosureFixture fixture(false);
    Disclosure& disclosure = *fixture.disclosure;
    disclosure.setOpen(true);
    fixture.timers.advanceTo(30ms);
    disclosure.setOpen(false);
    const double standing = disclosure.openness();
    ASSERT_GT(standing, 0);
    fixture.timers.advanceTo(31ms);
    EXPECT_NEAR(disclosure.openness(), standing, 0.05) << "no jump back to open";
    EXPECT_LT(disclosure.openness(), standing);
    disclosure.setOpen(true);
    const double again = disclosure.openness();
    fixture.timers.advanceTo(31ms + 130ms);
    EXPECT_GT(again, 0);
    EXPECT_EQ(disclosure.openness(), 1);
}

TEST(DisclosureMotion, LandsAtOnceUnderReducedMotionOrWhileHidden) {
    {
        MotionPreferenceScope motion(true);
        DisclosureFixture fixture(false);
        fixture.disclosure->setOpen(true);
        EXPECT_EQ(fixture.disclosure->openness(), 1);
        EXPECT_EQ(fixture.disclosure->sizeHint().height(), 100);
        EXPECT_EQ(fixture.timers.pendingCount(), 0U);
    }
    {
        MotionPreferenceScope motion(false);
        DisclosureFixture fixture(true);
        fixture.window.hide();
        fixture.disclosure->setOpen(false);
        EXPECT_EQ(fixture.disclosure->openness(), 0);
        EXPECT_EQ(fixture.disclosure->chevronAngle(), 0);
        EXPECT_EQ(fixture.timers.pendingCount(), 0U);
    }
}

TEST(DisclosureMotion, ASectionOpenedAtOnceAppearsAtItsFullHeight) {
    // Showing the section lays out the shown parents there and then: it must
    // already be as tall as its body, not take its room events later.
    MotionPreferenceScope motion(true);
    DisclosureFixture fixture(false);
    fixture.disclosure->setOpen(true);
    EXPECT_EQ(fixture.disclosure->height(), 100);
    EXPECT_EQ(fixture.disclosure->body()->height(), 100);
}

TEST(CountingFigureMotion, CountsOnTheCurveAndLandsOnTheFinalText) {
    MotionPreferenceScope motion(false);
    FakeTimers timers;
    int frames = 0;
    CountingFigure figure(
        timers, [](std::int64_t value) { return QString::number(value); }, [&] { ++frames; });
    figure.setValue(1000);
    EXPECT_EQ(figure.text(), "1000") << "the first value is shown at once";
    EXPECT_FALSE(figure.isMoving());
    figure.setValue(2000);
    EXPECT_EQ(figure.text(), "1000");
    const auto half = std::chrono::milliseconds(Brand::settle().durationMilliseconds / 2);
    timers.advanceTo(half);
    const auto midway = static_cast<std::int64_t>(std::llround(1000 + 1000 * curveAt(Brand::settle(), 0.5)));
    EXPECT_EQ(figure.shownValue(), midway);
    EXPECT_EQ(figure.text(), QString::number(midway));
    EXPECT_GT(midway, 1000);
    EXPECT_LT(midway, 2000);
    timers.advanceTo(std::chrono::milliseconds(Brand::settle().durationMilliseconds));
    EXPECT_EQ(figure.text(), "2000");
    EXPECT_GT(frames, 0);
}

TEST(CountingFigureMotion, AnInterruptedCountGoesOnFromTheShownNumber) {
    MotionPreferenceScope motion(false);
    FakeTimers timers;
    CountingFigure figure(timers, [](std::int64_t value) { return QString::number(value); });
    figure.setValue(0);
    figure.setValue(1000);
    timers.advanceTo(100ms);
    const auto standing = figure.shownValue();
    ASSERT_GT(standing, 0);
    figure.setValue(0);
    EXPECT_EQ(figure.shownValue(), standing);
    timers.advanceTo(100ms + std::chrono::milliseconds(Brand::settle().durationMilliseconds));
    EXPECT_EQ(figure.text(), "0");
}

TEST(CountingFigureMotion, ReducedMotionShowsTheNewNumberAtOnce) {
    MotionPreferenceScope motion(true);
    FakeTimers timers;
    CountingFigure figure(timers, [](std::int64_t value) { return QString::number(value); });
    figure.setValue(1);
    figure.setValue(9);
    EXPECT_EQ(figure.text(), "9");
    EXPECT_EQ(timers.pendingCount(), 0U);
}

TEST(CountingFigureMotion, TheLastFrameReadsAsThePlainTextInEveryLanguage) {
    MotionPreferenceScope motion(false);
    const auto bytes = [](std::int64_t value) {
        return QString::fromStdString(duruzivoza::ByteCountText::file(value, duruzivoza::ByteCountText::Zero::digits));
    };
    const auto files = [](std::int64_t value) { return QString::fromStdString(duruzivoza::L("map.files", value)); };
    for (const std::string language : {"en", "tr", "ar", "ja"}) {
        LanguageScope scope(language);
        struct Case {
            CountingFigure::Format format;
            std::int64_t from, to;
        };
        for (const auto& c : {Case{bytes, 0, 1'534'000'000}, Case{bytes, 12'000'000'000, 0}, Case{files, 3, 48'213}}) {
            FakeTimers timers;
            CountingFigure figure(timers, c.format);
            figure.setValue(c.from);
            figure.setValue(c.to);
            timers.advanceTo(100ms);
            EXPECT_NE(figure.text(), c.format(c.to)) << language << " still counting";
            timers.advanceTo(std::chrono::milliseconds(Brand::settle().durationMilliseconds));
            EXPECT_EQ(figure.text(), c.format(c.to)) << language;
        }
    }
}

TEST(CountingFigureMotion, AFigureKeepsItsWidthWhileItsDigitsChange) {
    const QFontMetricsF metrics(QFont(QStringLiteral("DejaVu Sans"), 20));
    const double eleven = CountingFigure::steadyWidth(metrics, QStringLiteral("1.11 GB"));
    const double eights = CountingFigure::steadyWidth(metrics, QStringLiteral("8.88 GB"));
    EXPECT_DOUBLE_EQ(eleven, eights);
    EXPECT_GE(eleven, metrics.horizontalAdvance(QStringLiteral("1.11 GB")));
}

TEST(ArrivalMotion, FadesAndSlidesInThenDropsItsEffect) {
    MotionPreferenceScope motion(false);
    FakeTimers timers;
    QWidget window;
    auto* callout = new QLabel(QStringLiteral("callout"), &window);
    window.show();
    Arrival arrival(callout, timers, Brand::snap(), QPointF(0, 14));
    arrival.arrive();
    EXPECT_EQ(arrival.opacity(), 0);
    EXPECT_EQ(arrival.currentOffset(), QPointF(0, 14));
    timers.advanceTo(65ms);
    const double midway = curveAt(Brand::snap(), 0.5);
    EXPECT_NEAR(arrival.opacity(), midway, 1e-9);
    EXPECT_NEAR(arrival.currentOffset().y(), 14 * (1 - midway), 1e-9);
    EXPECT_NE(callout->graphicsEffect(), nullptr);
    timers.advanceTo(130ms);
    EXPECT_EQ(arrival.opacity(), 1);
    EXPECT_EQ(arrival.currentOffset(), QPointF(0, 0));
    EXPECT_EQ(callout->graphicsEffect(), nullptr);
}

TEST(ArrivalMotion, LeavingRunsItsActionAtTheEndOrAtOnce) {
    FakeTimers timers;
    QWidget window;
    auto* row = new QLabel(QStringLiteral("row"), &window);
    window.show();
    Arrival arrival(row, timers, Brand::snap());
    int done = 0;
    {
        MotionPreferenceScope motion(false);
        arrival.leave([&] { ++done; });
        timers.advanceTo(65ms);
        EXPECT_EQ(done, 0);
        arrival.arrive(); // came back before it left: goes on from where it stands
        EXPECT_GT(arrival.opacity(), 0);
        timers.advanceTo(300ms);
        EXPECT_EQ(done, 0);
        EXPECT_EQ(arrival.opacity(), 1);
    }
    {
        MotionPreferenceScope motion(true);
        arrival.leave([&] { ++done; });
        EXPECT_EQ(done, 1);
        EXPECT_EQ(arrival.opacity(), 0);
    }
}

TEST(MotionPreference, ReadsTheDesktopsAnimationSwitch) {
    EXPECT_EQ(MotionPreference::reducedFromPortalValue(QVariant(false)), true);
    EXPECT_EQ(MotionPreference::reducedFromPortalValue(QVariant(true)), false);
    EXPECT_EQ(MotionPreference::reducedFromPortalValue(QVariant::fromValue(QDBusVariant(QVariant(false)))), true);
    EXPECT_EQ(MotionPreference::reducedFromPortalValue(QVariant(1)), std::nullopt);
    EXPECT_EQ(MotionPreference::reducedFromPortalValue(QVariant()), std::nullopt);
}

} // namespace deruzev

namespace deruzev {

TEST(RunningCountMotion, TheRunningCountCountsUpAndLandsAtOnceUnderReducedMotion) {
    LanguageScope en("en");
    for (const bool reduced : {false, true}) {
        MotionPreferenceScope motion(reduced);
        FakeTimers timers;
        auto module = CleanerStore::Module{};
        module.id = "cache";
        module.state = ModuleState::scanning();
        RunningCount count(module, timers);
        count.show();
        const auto so_far = [](long long n) {
            return QString::fromStdString(duruzivoza::L("ui.item_count.so_far", n));
        };
        // The first count after none shows at once.
        module.partialItemCount = 10;
        count.setModule(module);
        EXPECT_EQ(count.text(), so_far(10)) << reduced;
        // A new count counts up to itself, or is there at once.
        module.partialItemCount = 110;
        count.setModule(module);
        if (reduced) {
            EXPECT_EQ(count.text(), so_far(110));
            EXPECT_FALSE(count.isCounting());
            EXPECT_EQ(timers.pendingCount(), 0U);
        } else {
            EXPECT_TRUE(count.isCounting());
            timers.advanceTo(std::chrono::milliseconds(Brand::settle().durationMilliseconds / 2));
            EXPECT_GT(count.shownCount(), 10);
            EXPECT_LT(count.shownCount(), 110);
            EXPECT_NE(count.text(), so_far(10));
            EXPECT_NE(count.text(), so_far(110));
            timers.advanceTo(std::chrono::milliseconds(Brand::settle().durationMilliseconds));
            EXPECT_EQ(count.text(), so_far(110));
        }
        // A new scan starts from nothing: hidden, and its first count at once.
        module.partialItemCount = 0;
        count.setModule(module);
        EXPECT_TRUE(count.isHidden());
        module.partialItemCount = 3;
        count.setModule(module);
        EXPECT_EQ(count.text(), so_far(3));
        EXPECT_FALSE(count.isCounting());
    }
}

TEST(DiskRingMotion, TheOldCentreFadesOutWhileTheNewFadesInAndBothLandAtOnceUnderReducedMotion) {
    LanguageScope en("en");
    constexpr std::int64_t GB = 1000LL * 1000 * 1000;
    for (const bool reduced : {false, true}) {
        MotionPreferenceScope motion(reduced);
        FakeTimers timers;
        DiskRing ring({400 * GB, 500 * GB, {}, false}, 120, std::nullopt, true, timers);
        ring.show();
        const auto freeFigure = ring.shownCentre().front().text;
        ring.setFigures({400 * GB, 500 * GB, {2 * GB, false}, false});
        const auto reclaimable = ring.shownCentre().front().text;
        EXPECT_NE(reclaimable, freeFigure);
        if (reduced) {
            EXPECT_DOUBLE_EQ(ring.centreOpacity(), 1.0);
            EXPECT_TRUE(ring.fadingCentre().empty());
            EXPECT_EQ(timers.pendingCount(), 0U);
            continue;
        }
        // Midway both are drawn: the old one going, the new one coming.
        timers.advanceTo(std::chrono::milliseconds(Brand::settle().durationMilliseconds / 2));
        const double shown = ring.centreOpacity();
        EXPECT_GT(shown, 0.0);
        EXPECT_LT(shown, 1.0);
        ASSERT_FALSE(ring.fadingCentre().empty());
        EXPECT_EQ(ring.fadingCentre().front().text, freeFigure);
        timers.advanceTo(std::chrono::milliseconds(Brand::settle().durationMilliseconds));
        EXPECT_DOUBLE_EQ(ring.centreOpacity(), 1.0);
        EXPECT_TRUE(ring.fadingCentre().empty());
        EXPECT_EQ(ring.shownCentre().front().text, reclaimable);
    }
}

} // namespace deruzev
