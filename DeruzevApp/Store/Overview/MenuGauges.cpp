#include "Store/Overview/MenuGauges.h"

#include "Support/ByteCountText.h"
#include "Support/Localization.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>

namespace deruzev::MenuGauges {

using duruzivoza::L;
using duruzivoza::LiveReading;
using duruzivoza::LiveReadings;
using Kind = MenuGauge::Kind;

long long percentage(double fraction) {
    if (!(fraction > 0)) { // also a NaN
        return 0;
    }
    return std::llround(std::min(fraction, 1.0) * 100);
}

long long activeProcessorCount() {
    const long count = ::sysconf(_SC_NPROCESSORS_ONLN);
    return count > 0 ? count : 1;
}

namespace {

std::string percentText(double fraction) { return L("gauge.percent", percentage(fraction)); }

// The figure, detail and meter of a reading that is not measured.
template <typename Value>
void notMeasured(const LiveReading<Value>& reading, MenuGauge& gauge) {
    if (reading.isUnreadable()) {
        gauge.figure = GaugeFigure::unreadable();
        gauge.detail = L("gauge.unreadable");
    } else {
        gauge.figure = GaugeFigure::pending();
    }
    if (gauge.meter) {
        gauge.meter = GaugeMeter{};
    }
}

MenuGauge base(Kind kind, const char* titleKey, std::string symbol, bool withMeter) {
    MenuGauge gauge;
    gauge.id = kind;
    gauge.title = L(titleKey);
    gauge.symbolName = std::move(symbol);
    if (withMeter) {
        gauge.meter = GaugeMeter{};
    }
    return gauge;
}

MenuGauge fractionGauge(Kind kind, const char* titleKey, const char* symbol, const LiveReading<double>& reading) {
    MenuGauge gauge = base(kind, titleKey, symbol, true);
    if (reading.isMeasured()) {
        gauge.figure = GaugeFigure::stated(percentText(*reading.value()));
        gauge.meter = GaugeMeter{*reading.value(), GaugeMeter::Tint::measured};
    } else {
        notMeasured(reading, gauge);
    }
    return gauge;
}

MenuGauge processor(const LiveReadings& readings) {
    MenuGauge gauge = fractionGauge(Kind::processor, "gauge.processor", "cpu", readings.processor);
    gauge.chip = L("gauge.cores", activeProcessorCount());
    return gauge;
}

MenuGauge memory(const LiveReadings& readings) {
    MenuGauge gauge = base(Kind::memory, "gauge.memory", "memorychip", true);
    gauge.destination = WindowDestination::module("memory");
    if (readings.memory.isMeasured()) {
        const auto& reading = *readings.memory.value();
        const double used = reading.usedFraction();
        gauge.figure = GaugeFigure::stated(percentText(used));
        gauge.meter =
            GaugeMeter{used, reading.pressure == duruzivoza::MemoryPressure::normal ? GaugeMeter::Tint::measured
                                                                                    : GaugeMeter::Tint::attention};
        gauge.detail = L("memory.pressure.title", duruzivoza::label(reading.pressure));
    } else {
        notMeasured(readings.memory, gauge);
    }
    return gauge;
}

MenuGauge disk(const LiveReadings& readings) {
    MenuGauge gauge = base(Kind::disk, "gauge.disk", "internaldrive", true);
    gauge.destination = WindowDestination::screen(SidebarSelection::ofTab(AppTab::overview));
    if (readings.disk.isMeasured()) {
        const auto& reading = *readings.disk.value();
        const double used = reading.usedFraction();
        gauge.figure = GaugeFigure::stated(percentText(used));
        gauge.meter = GaugeMeter{used, GaugeMeter::Tint::measured};
        gauge.detail = L("ui.free_bytes", duruzivoza::ByteCountText::numericFile(reading.freeBytes));
        gauge.chip = duruzivoza::ByteCountText::nonAdaptiveFile(reading.totalBytes);
    } else {
        notMeasured(readings.disk, gauge);
    }
    return gauge;
}

MenuGauge network(const LiveReadings& readings) {
    MenuGauge gauge = base(Kind::network, "gauge.network", "network", false);
    if (readings.network.isMeasured()) {
        const auto& reading = *readings.network.value();
        gauge.figure =
            GaugeFigure::rates(RateText(reading.receivedBytesPerSecond), RateText(reading.sentBytesPerSecond));
    } else {
        notMeasured(readings.network, gauge);
    }
    return gauge;
}

std::optional<MenuGauge> battery(const LiveReadings& readings) {
    const auto& slot = readings.battery;
    if (slot.isMeasured() && !slot.value()->has_value()) {
        return std::nullopt; // no battery in this machine
    }
    const bool charging = slot.isMeasured() && (*slot.value())->isCharging;
    MenuGauge gauge =
        base(Kind::battery, "gauge.battery", charging ? "battery.100percent.bolt" : "battery.75percent", true);
    if (slot.isMeasured()) {
        const auto& reading = **slot.value();
        gauge.figure = GaugeFigure::stated(percentText(reading.chargeFraction));
        gauge.meter = GaugeMeter{reading.chargeFraction, GaugeMeter::Tint::measured};
        gauge.detail = batteryDetail(reading);
    } else {
        notMeasured(slot, gauge);
    }
    return gauge;
}

} // namespace

std::string batteryDetail(const duruzivoza::BatteryReading& reading) {
    std::vector<std::string> parts;
    parts.push_back(L(reading.isCharging  ? "battery.charging"
                      : reading.isOnPower ? "battery.on_power"
                                          : "battery.on_battery"));
    if (reading.healthFraction) {
        parts.push_back(L("battery.health", percentage(*reading.healthFraction)));
    }
    if (reading.cycleCount) {
        parts.push_back(L("battery.cycles", static_cast<long long>(*reading.cycleCount)));
    }
    if (reading.temperatureCelsius && std::isfinite(*reading.temperatureCelsius)) {
        parts.push_back(L("battery.temperature", static_cast<long long>(std::llround(*reading.temperatureCelsius))));
    }
    std::string joined;
    for (const auto& part : parts) {
        if (!joined.empty()) {
            joined += " \u00B7 ";
        }
        joined += part;
    }
    return joined;
}

std::vector<MenuGauge> gauges(const LiveReadings& readings, const std::vector<Kind>& kinds) {
    std::vector<MenuGauge> made;
    made.reserve(kinds.size());
    for (const Kind kind : kinds) {
        switch (kind) {
        case Kind::processor:
            made.push_back(processor(readings));
            break;
        case Kind::graphics:
            made.push_back(fractionGauge(Kind::graphics, "gauge.graphics", "square.stack.3d.up", readings.graphics));
            break;
        case Kind::memory:
            made.push_back(memory(readings));
            break;
        case Kind::disk:
            made.push_back(disk(readings));
            break;
        case Kind::network:
            made.push_back(network(readings));
            break;
        case Kind::battery:
            if (auto gauge = battery(readings)) {
                made.push_back(std::move(*gauge));
            }
            break;
        }
    }
    return made;
}

} // namespace deruzev::MenuGauges
