/*
 * Checks the brand images, the lockup that sets the name beside the mark, and the small menu bar
 * icon with and without its update dot. Each part gets its pictures from a BrandImages opened on a
 * folder, and a picture that is not there leads to an empty result and a log line instead of a
 * failure. The tray test also forces a look on the shared appearance and releases it when done.
 */
#include "Interface/Design/BrandMark.h"
#include "Interface/Design/Components.h"
#include "Interface/Design/DesignTokens.h"
#include "TestPaths.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>

using namespace deruzev;

namespace {

std::filesystem::path shippedBundle() {
    // The path comes from a compile-time macro, so the tests read the images in the source tree
    // and need no installed app.
    return std::filesystem::path(DERUZEV_SOURCE_DIR) / "DeruzevApp/Resources/DuruzivOza_DeruzevApp.bundle";
}

std::size_t missingLines(const duruzivoza::test::LogCapture& capture, const std::string& name) {
    std::size_t count = 0;
    for (const auto& entry : capture.entries("app")) {
        // The whole message is compared, so changing its wording in the app makes these counts
        // drop to zero.
        if (entry.message == name + " missing from the app's resource bundle") {
            ++count;
        }
    }
    return count;
}

} // namespace

TEST(BrandMark, TheShippedBundleHoldsBothImages) {
    BrandImages images(shippedBundle());
    EXPECT_NE(images.image("Mark"), nullptr);
    EXPECT_NE(images.image("MenuBarIcon"), nullptr);
}

TEST(BrandLockup, NameAndGapFollowTheMarkSize) {
    BrandImages images(shippedBundle());
    struct Case {
        double markSize;
        std::optional<double> nameSize;
        double gap;
        double name;
    };
    // The gap is 0.16 and the name 0.56 of the mark size: 30 gives 4.8 and 16.8, 50 gives 8 and
    // 28. A name size given outright, 20 here, replaces the derived one but leaves the gap at 4.8.
    const Case cases[] = {{30, std::nullopt, 4.8, 16.8}, {30, 20, 4.8, 20}, {50, std::nullopt, 8, 28}};
    for (const auto& c : cases) {
        BrandLockup lockup(c.markSize, c.nameSize, images);
        lockup.resize(lockup.sizeHint());
        ASSERT_TRUE(lockup.mark()->hasImage());
        EXPECT_DOUBLE_EQ(lockup.gap(), c.gap) << c.markSize;
        EXPECT_DOUBLE_EQ(lockup.nameSize(), c.name) << c.markSize;
        EXPECT_TRUE(lockup.nameFont().bold());
        EXPECT_EQ(lockup.mark()->sizeHint(), QSize(static_cast<int>(c.markSize), static_cast<int>(c.markSize)));
        // The name begins right after mark and gap, for example at 30 + 4.8 = 34.8.
        EXPECT_DOUBLE_EQ(lockup.nameRect().left(), c.markSize + c.gap) << c.markSize;
        EXPECT_NEAR(QFontMetricsF(lockup.nameFont()).height(),
                    QFontMetricsF(Typography::system(c.name, QFont::Bold)).height(), 0.01);
    }
}

TEST(BrandLockup, WithoutTheMarkTheNameStandsAloneAndEachRequestIsLogged) {
    // The folder exists but holds no images, which is a different case from having no folder at
    // all, tried further down.
    duruzivoza::test::TemporaryFolder empty;
    BrandImages images(empty.path());
    duruzivoza::test::LogCapture capture;
    BrandLockup first(30, std::nullopt, images);
    first.resize(first.sizeHint());
    EXPECT_FALSE(first.mark()->hasImage());
    EXPECT_EQ(first.mark()->sizeHint(), QSize(0, 0));
    EXPECT_DOUBLE_EQ(first.gap(), 0);
    EXPECT_DOUBLE_EQ(first.nameRect().left(), 0);
    EXPECT_EQ(missingLines(capture, "Mark"), 1U);
    // A second lockup on the same images must log again, so the count goes from 1 to 2: an earlier
    // miss does not silence later requests.
    BrandLockup second(30, std::nullopt, images);
    EXPECT_EQ(missingLines(capture, "Mark"), 2U);
    // No bundle at all: the same.
    BrandImages none(std::nullopt);
    EXPECT_EQ(none.image("MenuBarIcon"), nullptr);
    // Counted before the two calls below, so nothing they request can enter the number.
    EXPECT_EQ(missingLines(capture, "MenuBarIcon"), 1U);
    EXPECT_EQ(MenuBarMark::plain(none, Qt::black), std::nullopt);
    EXPECT_EQ(MenuBarMark::withUpdateDot(none, Qt::black), std::nullopt);
}

// An 18 × 18 mark becomes 23 × 18; the dot fills the top-right 5 × 5 corner,
// ringed by one point cleared out of the mark.
TEST(MenuBarMark, TheDottedIconHasAClearRingAndADot) {
    for (const double ratio : {1.0, 2.0}) {
        // At ratio 2 the image has 36 × 36 pixels but still measures 18 × 18 points, so the same
        // point positions can be probed at both ratios.
        QImage solid(static_cast<int>(18 * ratio), static_cast<int>(18 * ratio), QImage::Format_ARGB32_Premultiplied);
        solid.fill(Qt::black);
        solid.setDevicePixelRatio(ratio);
        const auto dotted = MenuBarMark::dotted(solid, Qt::black);
        EXPECT_EQ(dotted.deviceIndependentSize(), QSizeF(23, 18)) << ratio;
        // Takes a position in points and cuts it down to a whole pixel: (17.4, 2.5) reads pixel
        // (17, 2) at ratio 1 and (34, 5) at ratio 2.
        const auto alpha = [&](double x, double y) {
            return qAlpha(dotted.pixel(static_cast<int>(x * ratio), static_cast<int>(y * ratio)));
        };
        // The corner spans 18 to 23 across and 0 to 5 down, so the dot has its centre at (20.5,
        // 2.5) and a radius of 2.5. The ring then reaches from 2.5 to 3.5 points out, and the two
        // ring probes lie 3.1 points from the centre.
        EXPECT_EQ(alpha(20.5, 2.5), 255) << "the dot's centre, " << ratio;
        // The ring is one point wide: its pixels are edge pixels, nearly cleared.
        EXPECT_LT(alpha(17.4, 2.5), 32) << "the ring cut into the mark, " << ratio;
        EXPECT_LT(alpha(20.5, 5.6), 32) << "the ring below the dot, " << ratio;
        EXPECT_EQ(alpha(10, 10), 255) << "the mark itself, " << ratio;
        EXPECT_EQ(alpha(20.5, 10), 0) << "the widened strip stays empty, " << ratio;
        EXPECT_EQ(alpha(16, 12), 255) << "the mark away from the ring, " << ratio;
    }
}

TEST(MenuBarMark, TakesTheTextColourItIsGiven) {
    BrandImages images(shippedBundle());
    const auto mark = MenuBarMark::plain(images, QColor(10, 200, 30));
    ASSERT_TRUE(mark);
    EXPECT_EQ(mark->size(), QSize(18, 18));
    // Without this flag an image with no fully opaque pixel would pass, since the loop would then
    // compare nothing.
    bool seen = false;
    for (int y = 0; y < mark->height(); ++y) {
        for (int x = 0; x < mark->width(); ++x) {
            const auto pixel = QColor::fromRgba(mark->pixel(x, y));
            // Soft edge pixels are passed over; the exact colour is demanded only where the mark
            // is fully opaque.
            if (pixel.alpha() == 255) {
                seen = true;
                EXPECT_EQ(pixel.rgb(), QColor(10, 200, 30).rgb());
            }
        }
    }
    EXPECT_TRUE(seen);
    const auto withDot = MenuBarMark::withUpdateDot(images, QColor(10, 200, 30));
    ASSERT_TRUE(withDot);
    EXPECT_EQ(withDot->size(), QSize(23, 18));
}

TEST(MenuBarMark, TheTrayMarkTakesTheLooksTextColour) {
    BrandImages images(shippedBundle());
    for (const auto scheme : {Scheme::light, Scheme::dark}) {
        // forTray is given no colour, so it has to take it from the shared appearance, which is
        // why the look is forced there.
        Appearance::shared().force(scheme);
        for (const bool updateWaits : {false, true}) {
            const auto mark = MenuBarMark::forTray(images, updateWaits);
            ASSERT_TRUE(mark);
            EXPECT_EQ(mark->width(), updateWaits ? 23 : 18);
            // The update dot adds its strip on the right, so (8, 9) falls on the mark at both
            // widths. The shipped image needs ink at this spot for the comparison to hold.
            EXPECT_EQ(QColor::fromRgba(mark->pixel(8, 9)).rgb(), Brand::label().resolved(scheme).rgb());
        }
    }
    // The shared appearance outlives this test, so the forced look is released for the tests after
    // it.
    Appearance::shared().force(std::nullopt);
}
