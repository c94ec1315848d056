#include "Interface/Design/DesignTokens.h"

#include <array>
#include <cmath>
#include <numbers>

namespace deruzev {
namespace {

QColor hex(std::uint32_t rgb) {
    return QColor::fromRgb(static_cast<int>((rgb >> 16) & 0xFF), static_cast<int>((rgb >> 8) & 0xFF),
                           static_cast<int>(rgb & 0xFF));
}

QColor fractions(double red, double green, double blue) { return QColor::fromRgbF(red, green, blue, 1.0); }

AppearanceColor fixed(QColor colour) { return {colour, colour}; }

AppearanceColor pair(std::uint32_t light, std::uint32_t dark) { return {hex(light), hex(dark)}; }

QColor black(double alpha) { return QColor::fromRgbF(0, 0, 0, alpha); }
QColor white(double alpha) { return QColor::fromRgbF(1, 1, 1, alpha); }

// A critically damped spring released at 0 and pulled to 1, over its whole
// run: the run lasts 1.2 responses, which is 1.2 × 2π in units of the
// spring's angular frequency whatever the response, so one curve serves every
// spring. Scaled so that it ends exactly at 1.
constexpr double springSpan = 1.2 * 2.0 * std::numbers::pi;

qreal criticallyDamped(qreal progress) {
    const auto remaining = [](double x) { return (1.0 + x) * std::exp(-x); };
    if (progress <= 0) {
        return 0;
    }
    if (progress >= 1) {
        return 1;
    }
    return (1.0 - remaining(progress * springSpan)) / (1.0 - remaining(springSpan));
}

} // namespace

AppearanceColor AppearanceColor::opacity(double factor) const {
    auto scaled = [factor](QColor colour) {
        colour.setAlphaF(static_cast<float>(colour.alphaF() * factor));
        return colour;
    };
    return {scaled(light_), scaled(dark_)};
}

QPainterPath CornerShape::path(const QRectF& rect) const {
    QPainterPath shape;
    const double fitting = std::min({radius, rect.width() / 2, rect.height() / 2});
    shape.addRoundedRect(rect, fitting, fitting);
    return shape;
}

namespace Brand {

#define DERUZEV_TOKEN(name, value)                                                                                     \
    const AppearanceColor& name() {                                                                                    \
        static const AppearanceColor token = value;                                                                    \
        return token;                                                                                                  \
    }

DERUZEV_TOKEN(accent, fixed(fractions(0.953, 0.341, 0.557)))
DERUZEV_TOKEN(labelTeal, fixed(fractions(0.31, 0.70, 0.65)))
DERUZEV_TOKEN(labelAmber, fixed(fractions(0.89, 0.65, 0.33)))
DERUZEV_TOKEN(labelViolet, fixed(fractions(0.65, 0.55, 0.88)))
DERUZEV_TOKEN(labelBlue, fixed(fractions(0.42, 0.61, 0.90)))
DERUZEV_TOKEN(labelGreen, fixed(fractions(0.42, 0.76, 0.54)))
DERUZEV_TOKEN(labelSky, fixed(fractions(0.36, 0.68, 0.86)))

DERUZEV_TOKEN(pageSky, pair(0xEDF4F8, 0x1C2A33))
DERUZEV_TOKEN(pageBottom, pair(0xF6F4F1, 0x181614))
DERUZEV_TOKEN(canvas, pair(0xF6F4F1, 0x1B1916))
DERUZEV_TOKEN(trackFill, pair(0xE6E6EC, 0x2E2E35))
DERUZEV_TOKEN(measuredArc, pair(0xB6B6C2, 0x62626E))
DERUZEV_TOKEN(mapRestFill, pair(0xC7C7D0, 0x3E3E46))
DERUZEV_TOKEN(mapRestLabel, pair(0x4A4A52, 0xC9C9D2))

DERUZEV_TOKEN(rowSelected, AppearanceColor(black(0.06), white(0.07)))
DERUZEV_TOKEN(rowHover, AppearanceColor(black(0.035), white(0.035)))
DERUZEV_TOKEN(chipEdge, AppearanceColor(black(0.14), white(0.13)))
DERUZEV_TOKEN(meterTrack, AppearanceColor(black(0.07), white(0.07)))
DERUZEV_TOKEN(cardFill, AppearanceColor(white(0.85), white(0.035)))
DERUZEV_TOKEN(cardStroke, AppearanceColor(black(0.08), white(0.075)))

// The system colours are pairs of our own, tuned for each look.
DERUZEV_TOKEN(attention, pair(0xF08A24, 0xF59E3D))
DERUZEV_TOKEN(failure, pair(0xE5483D, 0xF0584C))
DERUZEV_TOKEN(neutralTint, pair(0x8A8A93, 0x98989F))
DERUZEV_TOKEN(onTint, pair(0xFFFFFF, 0xFFFFFF))
DERUZEV_TOKEN(label, pair(0x1E1E22, 0xEEEEF2))
DERUZEV_TOKEN(secondaryLabel, AppearanceColor(black(0.55), white(0.58)))
DERUZEV_TOKEN(tertiaryLabel, AppearanceColor(black(0.32), white(0.36)))

DERUZEV_TOKEN(accentWash, accent().opacity(0.12))
DERUZEV_TOKEN(accentSelected, accent().opacity(0.08))
DERUZEV_TOKEN(accentHover, accent().opacity(0.06))
DERUZEV_TOKEN(accentStroke, accent().opacity(0.35))
DERUZEV_TOKEN(readyWash, ready().opacity(0.12))
DERUZEV_TOKEN(attentionWash, attention().opacity(0.12))

#undef DERUZEV_TOKEN

// The same colour under two names: one token, not a copy.
const AppearanceColor& ready() { return labelGreen(); }
const AppearanceColor& danger() { return failure(); }
const AppearanceColor& mapLabel() { return onTint(); }

const std::vector<AppearanceColor>& mapSlices() {
    static const std::vector<AppearanceColor> slices{
        pair(0x4E8FA6, 0x5F9FB6), pair(0x6B7FB8, 0x8090C9), pair(0x4F9080, 0x60A492),
        pair(0x8E7BA8, 0xA18CBB), pair(0xA8874E, 0xBD9C63), pair(0x7F8A99, 0x94A0AF),
    };
    return slices;
}

const AppearanceColor& mapSlice(int index) {
    const auto& slices = mapSlices();
    const int count = static_cast<int>(slices.size());
    return slices[static_cast<std::size_t>(((index % count) + count) % count)];
}

QLinearGradient windowBackground(const QRectF& rect, Scheme scheme) {
    QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
    gradient.setColorAt(0.0, pageSky().resolved(scheme));
    gradient.setColorAt(0.72, pageBottom().resolved(scheme));
    gradient.setColorAt(1.0, pageBottom().resolved(scheme));
    return gradient;
}

QLinearGradient windowBackground(const QRectF& rect) { return windowBackground(rect, Appearance::shared().scheme()); }

QLinearGradient windowBackground(const QWidget& widget) {
    const QWidget* window = widget.window();
    const QPointF origin = widget.mapFrom(window, QPoint(0, 0));
    return windowBackground(QRectF(origin, QSizeF(window->size())));
}

const CornerShape& row() {
    static const CornerShape shape{8};
    return shape;
}

const CornerShape& card() {
    static const CornerShape shape{12};
    return shape;
}

const CornerShape& chip() {
    static const CornerShape shape{5};
    return shape;
}

Motion spring(double responseSeconds) {
    QEasingCurve curve;
    curve.setCustomType(criticallyDamped);
    return {static_cast<int>(std::lround(responseSeconds * 1.2 * 1000)), curve};
}

const Motion& settle() {
    static const Motion motion = spring(0.42);
    return motion;
}

const Motion& glide() {
    static const Motion motion = spring(1.4);
    return motion;
}

const Motion& slide() {
    static const Motion motion = spring(0.55);
    return motion;
}

const Motion& snap() {
    static const Motion motion = [] {
        // Ease-out: fast at first, slowing into its end.
        QEasingCurve curve(QEasingCurve::BezierSpline);
        curve.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
        return Motion{130, curve};
    }();
    return motion;
}

const FrameRateRange& flowFrameRate() {
    static const FrameRateRange range{20, 30, 30};
    return range;
}

std::vector<QColor> flowPulseColours() { return {white(0), white(1), white(0)}; }

} // namespace Brand

const AppearanceColor& tint(AppTab tab) {
    switch (tab) {
    case AppTab::overview:
        return Brand::accent();
    case AppTab::cleanup:
        return Brand::labelTeal();
    case AppTab::applications:
        return Brand::labelBlue();
    case AppTab::space:
        return Brand::labelAmber();
    case AppTab::memory:
        return Brand::labelGreen();
    case AppTab::network:
        return Brand::labelSky();
    case AppTab::maintenance:
        return Brand::labelViolet();
    }
    return Brand::accent();
}

const AppearanceColor& tint(ScanModule module) {
    switch (module) {
    case ScanModule::cache:
    case ScanModule::startup:
    case ScanModule::security:
    case ScanModule::devServers:
        return Brand::labelTeal();
    case ScanModule::userJunk:
    case ScanModule::largeAndDuplicate:
    case ScanModule::diskMap:
        return Brand::labelAmber();
    case ScanModule::aiResidue:
    case ScanModule::aiPermissions:
        return Brand::labelViolet();
    case ScanModule::projectArtifacts:
        return Brand::labelGreen();
    case ScanModule::docker:
    case ScanModule::uninstaller:
        return Brand::labelBlue();
    case ScanModule::browserPrivacy:
    case ScanModule::memory:
        return Brand::accent();
    }
    return Brand::accent();
}

} // namespace deruzev
