/*
 * Checks the design's colours, tints, animation curves, window gradient and byte labels against
 * literal expected values. Colours are compared as text, either for a look named in the call or
 * for the one the shared appearance currently gives, which a scope guard forces and then releases.
 * Names that stand for one token are compared by address, so equal colours in separate objects
 * would not pass. The byte label test changes the shared language preference and clears it again
 * at its end.
 */
#include "Interface/Design/DesignTokens.h"
#include "Support/Localization.h"

#include <gtest/gtest.h>

#include <QEasingCurve>

using namespace deruzev;

namespace {

// HexArgb puts the alpha byte first, so expected strings read #AARRGGBB: "#24000000" is black at
// alpha 0x24, not a colour with a red part of 0x24.
QString name(const QColor& colour) { return colour.name(QColor::HexArgb); }

// Resets the forced look when a test ends.
struct ForcedScheme {
    explicit ForcedScheme(std::optional<Scheme> scheme) { Appearance::shared().force(scheme); }
    // Clears the forced look instead of restoring an earlier one, so with nested guards the end of
    // the inner one would also end the outer one's look.
    ~ForcedScheme() { Appearance::shared().force(std::nullopt); }
};

} // namespace

TEST(DesignTokens, PairsResolveToTheirLookAndUndecidedIsLight) {
    struct Case {
        const char* token;
        const AppearanceColor& colour;
        const char* light;
        const char* dark;
    };
    const Case cases[] = {
        {"canvas", Brand::canvas(), "#fff6f4f1", "#ff1b1916"},
        {"pageBottom", Brand::pageBottom(), "#fff6f4f1", "#ff181614"},
        {"pageSky", Brand::pageSky(), "#ffedf4f8", "#ff1c2a33"},
        {"trackFill", Brand::trackFill(), "#ffe6e6ec", "#ff2e2e35"},
        {"mapRestLabel", Brand::mapRestLabel(), "#ff4a4a52", "#ffc9c9d2"},
        // Black and white at reduced opacity (alpha rounded to a byte).
        {"cardFill", Brand::cardFill(), "#d9ffffff", "#09ffffff"},
        {"chipEdge", Brand::chipEdge(), "#24000000", "#21ffffff"},
        // Fixed colours are the same in both looks.
        {"accent", Brand::accent(), "#fff3578e", "#fff3578e"},
        {"accentWash", Brand::accentWash(), "#1ff3578e", "#1ff3578e"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(name(c.colour.resolved(Scheme::light)), c.light) << c.token;
        EXPECT_EQ(name(c.colour.resolved(Scheme::dark)), c.dark) << c.token;
        // An undecided look has to fall back to the light value, so it is compared with the light
        // column and needs no column of its own.
        EXPECT_EQ(name(c.colour.resolved(Scheme::undecided)), c.light) << c.token;
    }
}

TEST(DesignTokens, ColoursResolveAgainstTheAppearanceAtEachRead) {
    {
        // Each guard lives in its own block, so one look is released before the next is forced.
        // The same token then has to answer differently on each read, which a colour resolved once
        // and kept would not do.
        ForcedScheme dark(Scheme::dark);
        EXPECT_EQ(name(Brand::canvas().current()), "#ff1b1916");
    }
    {
        ForcedScheme light(Scheme::light);
        EXPECT_EQ(name(Brand::canvas().current()), "#fff6f4f1");
    }
    {
        ForcedScheme undecided(Scheme::undecided);
        EXPECT_EQ(name(Brand::canvas().current()), "#fff6f4f1");
    }
}

TEST(DesignTokens, SharedNamesAreOneToken) {
    EXPECT_EQ(&Brand::ready(), &Brand::labelGreen());
    EXPECT_EQ(&Brand::danger(), &Brand::failure());
    EXPECT_EQ(&Brand::mapLabel(), &Brand::onTint());
    EXPECT_EQ(&tint(AppTab::overview), &Brand::accent());
    EXPECT_EQ(&tint(ScanModule::browserPrivacy), &Brand::accent());
    EXPECT_EQ(&tint(ScanModule::aiPermissions), &Brand::labelViolet());
    EXPECT_EQ(&tint(AppTab::network), &Brand::labelSky());
}

TEST(DesignTokens, MapSlicesWrapAnyIndex) {
    struct Case {
        int index;
        std::size_t slice;
    };
    // Negative indexes count back from the end: -1 gives 5 and -7 gives 5 again. INT_MIN is
    // -2147483648, whose remainder by 6 is -2, and adding 6 gives 4; INT_MAX leaves 1. INT_MIN has
    // no positive counterpart in an int, so a wrap that negates the index first would overflow.
    const Case cases[] = {{0, 0}, {5, 5}, {6, 0}, {7, 1}, {-1, 5}, {-6, 0}, {-7, 5}, {INT_MIN, 4}, {INT_MAX, 1}};
    for (const auto& c : cases) {
        EXPECT_EQ(&Brand::mapSlice(c.index), &Brand::mapSlices()[c.slice]) << c.index;
    }
    // The loop only proves which slice is picked; these two lines pin the colours of slices 0 and
    // 5 themselves.
    EXPECT_EQ(name(Brand::mapSlice(0).resolved(Scheme::light)), "#ff4e8fa6");
    EXPECT_EQ(name(Brand::mapSlice(-1).resolved(Scheme::dark)), "#ff94a0af");
}

TEST(DesignTokens, SpringsAreOneCriticallyDampedCurve) {
    EXPECT_EQ(Brand::settle().durationMilliseconds, 504);
    EXPECT_EQ(Brand::slide().durationMilliseconds, 660);
    EXPECT_EQ(Brand::glide().durationMilliseconds, 1680);
    const auto& curve = Brand::settle().curve;
    EXPECT_DOUBLE_EQ(curve.valueForProgress(0), 0);
    EXPECT_DOUBLE_EQ(curve.valueForProgress(1), 1);
    // Rising all the way, never beyond its end (no overshoot).
    double last = 0;
    // Starts at 1 because last already holds the value at progress 0. Equal neighbours are
    // allowed, so a flat stretch passes but any step downwards fails.
    for (int step = 1; step <= 100; ++step) {
        const double value = curve.valueForProgress(step / 100.0);
        EXPECT_GE(value, last) << step;
        EXPECT_LE(value, 1.0) << step;
        last = value;
    }
    // The same curve for every response.
    EXPECT_DOUBLE_EQ(Brand::glide().curve.valueForProgress(0.3), curve.valueForProgress(0.3));
    EXPECT_EQ(Brand::snap().durationMilliseconds, 130);
}

TEST(DesignTokens, WindowBackgroundRunsFromSkyToBottom) {
    const auto gradient = Brand::windowBackground(QRectF(0, 0, 100, 400), Scheme::dark);
    const auto stops = gradient.stops();
    // The stops are indexed below, so a wrong count has to end the test here.
    ASSERT_EQ(stops.size(), 3);
    EXPECT_EQ(stops[0].first, 0.0);
    EXPECT_EQ(name(stops[0].second), "#ff1c2a33");
    // The bottom colour is already reached at 0.72 of the way, not only at the end.
    EXPECT_EQ(stops[1].first, 0.72);
    EXPECT_EQ(name(stops[1].second), "#ff181614");
    EXPECT_EQ(gradient.finalStop(), QPointF(0, 400));
}

TEST(DesignTokens, BytePartsInEnglishAndTurkish) {
    struct Case {
        const char* language;
        std::int64_t bytes;
        const char* count;
        const char* unit;
    };
    const Case cases[] = {
        {"en", 0, "0", "bytes"},
        {"en", 1'500'000'000, "1.5", "GB"},
        {"tr", 0, "0", "bayt"},
        {"tr", 1'500'000'000, "1,5", "GB"},
    };
    for (const auto& c : cases) {
        duruzivoza::Localization::setPreferredLanguage(c.language);
        // The reset comes after the new preference, here and at the end of the test, so the labels
        // are made from the language just set. 1'500'000'000 bytes read as 1.5 GB because the
        // units are powers of 1000; with powers of 1024 it would be about 1.4. Turkish writes the
        // same value with a comma.
        duruzivoza::Localization::resetForTesting();
        const auto parts = byteParts(c.bytes);
        EXPECT_EQ(parts.count, c.count) << c.language << " " << c.bytes;
        EXPECT_EQ(parts.unit, c.unit) << c.language << " " << c.bytes;
    }
    // Failed EXPECT checks do not leave the test, so this is reached after a wrong row too and
    // later tests do not inherit Turkish.
    duruzivoza::Localization::setPreferredLanguage(std::nullopt);
    duruzivoza::Localization::resetForTesting();
}
