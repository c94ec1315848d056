#include "Store/Overview/MenuGauges.h"
#include "Store/Overview/RateText.h"
#include "Support/ByteCountText.h"
#include "Support/Localization.h"

#include <gtest/gtest.h>

using namespace deruzev;
using duruzivoza::BatteryReading;
using duruzivoza::DiskReading;
using duruzivoza::L;
using duruzivoza::LiveReading;
using duruzivoza::LiveReadings;
using duruzivoza::MemoryPressure;
using duruzivoza::MemoryReading;
using duruzivoza::NetworkThroughput;
using GaugeKind = MenuGauge::Kind;
using Tint = GaugeMeter::Tint;

namespace {

using OptionalBattery = std::optional<BatteryReading>;

LiveReadings withoutBattery() {
    LiveReadings readings;
    readings.battery = LiveReading<OptionalBattery>::measured(std::nullopt);
    return readings;
}

MenuGauge only(const LiveReadings& readings, GaugeKind kind) {
    auto made = MenuGauges::gauges(readings, {kind});
    EXPECT_EQ(made.size(), 1u);
    return made.empty() ? MenuGauge{} : made.front();
}

std::string percent(long long value) { return L("gauge.percent", value); }

} // namespace

TEST(MenuGauges, PercentageRoundsHalvesAwayFromZeroAndStaysWithinBounds) {
    const struct {
        double fraction;
        long long expected;
    } cases[] = {{0.125, 13},
                 {1.3, 100},
                 {-0.2, 0},
                 {0, 0},
                 {1, 100},
                 {0.994, 99},
                 {0.995, 100},
                 {0.005, 1},
                 {0.0049, 0},
                 {std::nan(""), 0},
                 {std::numeric_limits<double>::infinity(), 100}};
    for (const auto& c : cases) {
        EXPECT_EQ(MenuGauges::percentage(c.fraction), c.expected) << c.fraction;
    }
}

TEST(MenuGauges, GaugesComeInTheOrderAskedAndBatteryIsSkippedWithoutOne) {
    const auto readings = withoutBattery();
    const auto made =
        MenuGauges::gauges(readings, {GaugeKind::processor, GaugeKind::memory, GaugeKind::disk, GaugeKind::network});
    ASSERT_EQ(made.size(), 4u);
    EXPECT_EQ(made[0].id, GaugeKind::processor);
    EXPECT_EQ(made[1].id, GaugeKind::memory);
    EXPECT_EQ(made[2].id, GaugeKind::disk);
    EXPECT_EQ(made[3].id, GaugeKind::network);

    const auto withBatteryAsked =
        MenuGauges::gauges(readings, {GaugeKind::battery, GaugeKind::network, GaugeKind::battery});
    ASSERT_EQ(withBatteryAsked.size(), 1u);
    EXPECT_EQ(withBatteryAsked[0].id, GaugeKind::network);

    // A battery that is not measured yet still has its gauge.
    for (const auto& slot : {LiveReading<OptionalBattery>::pending(), LiveReading<OptionalBattery>::unreadable()}) {
        LiveReadings pending;
        pending.battery = slot;
        EXPECT_EQ(MenuGauges::gauges(pending, {GaugeKind::battery}).size(), 1u);
    }
}

// Every kind in the pending and unreadable states: the figure, the detail,
// an empty meter where there is one, and the parts that never change.
TEST(MenuGauges, KindByStateTable) {
    LiveReadings pending;
    LiveReadings unreadable;
    unreadable.processor = LiveReading<double>::unreadable();
    unreadable.graphics = LiveReading<double>::unreadable();
    unreadable.memory = LiveReading<MemoryReading>::unreadable();
    unreadable.disk = LiveReading<DiskReading>::unreadable();
    unreadable.network = LiveReading<NetworkThroughput>::unreadable();
    unreadable.battery = LiveReading<OptionalBattery>::unreadable();

    const struct {
        GaugeKind kind;
        const char* titleKey;
        const char* symbol;
        bool hasMeter;
        std::optional<WindowDestination> destination;
        bool hasChip; // while not measured
    } cases[] = {
        {GaugeKind::processor, "gauge.processor", "cpu", true, std::nullopt, true},
        {GaugeKind::graphics, "gauge.graphics", "square.stack.3d.up", true, std::nullopt, false},
        {GaugeKind::memory, "gauge.memory", "memorychip", true, WindowDestination::module("memory"), false},
        {GaugeKind::disk, "gauge.disk", "internaldrive", true,
         WindowDestination::screen(SidebarSelection::ofTab(AppTab::overview)), false},
        {GaugeKind::network, "gauge.network", "network", false, std::nullopt, false},
        {GaugeKind::battery, "gauge.battery", "battery.75percent", true, std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.titleKey);
        for (const bool failed : {false, true}) {
            const auto gauge = only(failed ? unreadable : pending, c.kind);
            EXPECT_EQ(gauge.id, c.kind);
            EXPECT_EQ(gauge.title, L(c.titleKey));
            EXPECT_EQ(gauge.symbolName, c.symbol);
            EXPECT_EQ(gauge.figure, failed ? GaugeFigure::unreadable() : GaugeFigure::pending());
            EXPECT_EQ(gauge.detail, failed ? std::optional<std::string>(L("gauge.unreadable")) : std::nullopt);
            EXPECT_EQ(gauge.meter,
                      c.hasMeter ? std::optional<GaugeMeter>(GaugeMeter{0, Tint::measured}) : std::nullopt);
            EXPECT_EQ(gauge.destination, c.destination);
            EXPECT_EQ(gauge.chip.has_value(), c.hasChip);
        }
    }
}

TEST(MenuGauges, FractionsAreShownAsPercentagesAndMetersKeepTheValueAsRead) {
    LiveReadings readings;
    readings.processor = LiveReading<double>::measured(0.125);
    readings.graphics = LiveReading<double>::measured(1.3);

    const auto processor = only(readings, GaugeKind::processor);
    EXPECT_EQ(processor.figure, GaugeFigure::stated(percent(13)));
    EXPECT_EQ(processor.meter, (GaugeMeter{0.125, Tint::measured}));
    EXPECT_EQ(processor.detail, std::nullopt);
    EXPECT_EQ(processor.chip, L("gauge.cores", MenuGauges::activeProcessorCount()));

    const auto graphics = only(readings, GaugeKind::graphics);
    EXPECT_EQ(graphics.figure, GaugeFigure::stated(percent(100)));
    EXPECT_EQ(graphics.meter, (GaugeMeter{1.3, Tint::measured}));
    EXPECT_EQ(graphics.chip, std::nullopt);
}

TEST(MenuGauges, MemoryFractionAndPressureTint) {
    const struct {
        MemoryReading reading;
        long long percent;
        double fraction;
        Tint tint;
    } cases[] = {
        {{4, 8, MemoryPressure::normal, 0}, 50, 0.5, Tint::measured},
        {{4, 0, MemoryPressure::normal, 0}, 0, 0, Tint::measured},   // no total: empty
        {{9, 8, MemoryPressure::normal, 0}, 100, 1, Tint::measured}, // more used than total
        {{1, 8, MemoryPressure::warning, 0}, 13, 0.125, Tint::attention},
        {{1, 8, MemoryPressure::critical, 0}, 13, 0.125, Tint::attention},
        {{1, 8, MemoryPressure::unknown, 0}, 13, 0.125, Tint::attention},
    };
    for (const auto& c : cases) {
        LiveReadings readings;
        readings.memory = LiveReading<MemoryReading>::measured(c.reading);
        const auto gauge = only(readings, GaugeKind::memory);
        EXPECT_EQ(gauge.figure, GaugeFigure::stated(percent(c.percent))) << c.reading.usedBytes;
        EXPECT_EQ(gauge.meter, (GaugeMeter{c.fraction, c.tint}));
        EXPECT_EQ(gauge.detail, L("memory.pressure.title", duruzivoza::label(c.reading.pressure)));
        EXPECT_EQ(gauge.destination, WindowDestination::module("memory"));
    }
}

TEST(MenuGauges, DiskShowsUsedShareFreeTextAndCapacityChip) {
    const struct {
        DiskReading reading;
        long long percent;
        double fraction;
    } cases[] = {
        {{250'000'000'000, 1'000'000'000'000}, 75, 0.75},
        {{2'000, 1'000}, 0, 0}, // more free than total
        {{0, 0}, 0, 0},         // no total
    };
    for (const auto& c : cases) {
        LiveReadings readings;
        readings.disk = LiveReading<DiskReading>::measured(c.reading);
        const auto gauge = only(readings, GaugeKind::disk);
        EXPECT_EQ(gauge.figure, GaugeFigure::stated(percent(c.percent))) << c.reading.freeBytes;
        EXPECT_EQ(gauge.meter, (GaugeMeter{c.fraction, Tint::measured}));
        EXPECT_EQ(gauge.detail, L("ui.free_bytes", duruzivoza::ByteCountText::numericFile(c.reading.freeBytes)));
        EXPECT_EQ(gauge.chip, duruzivoza::ByteCountText::nonAdaptiveFile(c.reading.totalBytes));
    }
    // Zero free space is written with a digit, not in words.
    LiveReadings full;
    full.disk = LiveReading<DiskReading>::measured({0, 1000});
    EXPECT_NE(only(full, GaugeKind::disk).detail->find('0'), std::string::npos);
}

TEST(MenuGauges, NetworkShowsBothRatesAndNeverAMeter) {
    LiveReadings readings;
    readings.network = LiveReading<NetworkThroughput>::measured({1536, 0});
    const auto gauge = only(readings, GaugeKind::network);
    EXPECT_EQ(gauge.figure, GaugeFigure::rates(RateText(1536), RateText(0)));
    EXPECT_EQ(gauge.meter, std::nullopt);
    EXPECT_EQ(gauge.detail, std::nullopt);
}

TEST(MenuGauges, BatteryGaugeAndDetail) {
    const std::string separator = " \u00B7 ";
    const struct {
        BatteryReading reading;
        const char* symbol;
        std::string detail;
    } cases[] = {
        {{0.5, false, true, {}, {}, {}}, "battery.75percent", L("battery.on_power")},
        {{0.5, true, true, {}, {}, {}}, "battery.100percent.bolt", L("battery.charging")},
        {{0.5, false, false, {}, {}, {}}, "battery.75percent", L("battery.on_battery")},
        {{0.25, false, false, 0.875, 412, 30.6},
         "battery.75percent",
         L("battery.on_battery") + separator + L("battery.health", 88LL) + separator + L("battery.cycles", 412LL) +
             separator + L("battery.temperature", 31LL)},
        {{1, true, true, {}, 7, {}},
         "battery.100percent.bolt",
         L("battery.charging") + separator + L("battery.cycles", 7LL)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MenuGauges::batteryDetail(c.reading), c.detail);
        LiveReadings readings;
        readings.battery = LiveReading<OptionalBattery>::measured(c.reading);
        const auto gauge = only(readings, GaugeKind::battery);
        EXPECT_EQ(gauge.symbolName, c.symbol);
        EXPECT_EQ(gauge.figure, GaugeFigure::stated(percent(MenuGauges::percentage(c.reading.chargeFraction))));
        EXPECT_EQ(gauge.meter, (GaugeMeter{c.reading.chargeFraction, Tint::measured}));
        EXPECT_EQ(gauge.detail, c.detail);
    }
}

TEST(RateText, SplitsNumberAndUnitAndPairsInboundFirst) {
    const RateText rate(1536);
    const auto parts = duruzivoza::ByteCountText::parts(1536);
    EXPECT_EQ(rate.figure, parts.count);
    EXPECT_EQ(rate.unit, L("gauge.rate", parts.unit));
    EXPECT_EQ(rate.text, L("gauge.rate", duruzivoza::ByteCountText::numericFile(1536)));
    EXPECT_NE(RateText(0).text.find('0'), std::string::npos); // zero in digits

    // Fractions of a byte are cut, not rounded.
    EXPECT_EQ(RateText::pair(1536.9, 0), L("network.row.rate", RateText(1536).text, RateText(0).text));
    EXPECT_EQ(RateText::pair(999.99, 1000.5), L("network.row.rate", RateText(999).text, RateText(1000).text));
    // Out of range input gives some text and does not overflow.
    const std::string zeros = L("network.row.rate", RateText(0).text, RateText(0).text);
    EXPECT_EQ(RateText::pair(std::nan(""), 1e300), zeros) << "not finite or beyond Int64 reads 0";
    EXPECT_EQ(RateText::pair(std::numeric_limits<double>::infinity(), -1e300), zeros);
}
