#pragma once

#include "Interface/Design/Appearance.h"
#include "Store/Modules/ScanModule.h"
#include "Store/Shell/AppTab.h"
#include "Support/ByteCountText.h"

#include <QColor>
#include <QEasingCurve>
#include <QLinearGradient>
#include <QMetaType>
#include <QPainterPath>
#include <QRectF>
#include <QWidget>
#include <cstdint>
#include <vector>

namespace deruzev {

// One colour as the design knows it: a value for the light look and one for
// the dark look, chosen each time it is painted. A colour that looks the same
// in both holds the same value twice.
class AppearanceColor {
public:
    AppearanceColor() = default;
    AppearanceColor(QColor light, QColor dark) : light_(light), dark_(dark) {}

    // The dark value only in the dark look; light otherwise, undecided included.
    QColor resolved(Scheme scheme) const { return scheme == Scheme::dark ? dark_ : light_; }
    // Resolved against the application's appearance now; call it while painting.
    QColor current() const { return resolved(Appearance::shared().scheme()); }

    const QColor& light() const { return light_; }
    const QColor& dark() const { return dark_; }

    // Both values with their opacity multiplied by `factor`.
    AppearanceColor opacity(double factor) const;

    bool operator==(const AppearanceColor& other) const { return light_ == other.light_ && dark_ == other.dark_; }

private:
    QColor light_;
    QColor dark_;
};

// A movement: how long it takes and how it eases.
struct Motion {
    int durationMilliseconds = 0;
    QEasingCurve curve;
};

// A corner shape: a rounded rectangle of one radius, in points.
struct CornerShape {
    double radius = 0;
    QPainterPath path(const QRectF& rect) const;
};

struct FrameRateRange {
    int minimum = 0;
    int maximum = 0;
    int preferred = 0;
};

// The design tokens: every colour, corner shape and movement the screens use.
// Each token is made once, on first use, and shared. Points are logical pixels.
namespace Brand {

// Fixed colours, the same in both looks.
const AppearanceColor& accent();
const AppearanceColor& labelTeal();
const AppearanceColor& labelAmber();
const AppearanceColor& labelViolet();
const AppearanceColor& labelBlue();
const AppearanceColor& labelGreen();
const AppearanceColor& labelSky();

// Light and dark pairs.
const AppearanceColor& pageSky();
const AppearanceColor& pageBottom();
const AppearanceColor& canvas();
const AppearanceColor& trackFill();
const AppearanceColor& measuredArc();
const AppearanceColor& mapRestFill();
const AppearanceColor& mapRestLabel();
const AppearanceColor& rowSelected();
const AppearanceColor& rowHover();
const AppearanceColor& chipEdge();
const AppearanceColor& meterTrack();
const AppearanceColor& cardFill();
const AppearanceColor& cardStroke();

// The disk map's six tile colours; any index wraps onto them (-1 is the last).
const std::vector<AppearanceColor>& mapSlices();
const AppearanceColor& mapSlice(int index);

// Derived colours.
const AppearanceColor& accentWash();
const AppearanceColor& accentSelected();
const AppearanceColor& accentHover();
const AppearanceColor& accentStroke();
const AppearanceColor& ready();
const AppearanceColor& readyWash();
const AppearanceColor& attention();
const AppearanceColor& attentionWash();
const AppearanceColor& failure();
const AppearanceColor& danger();
const AppearanceColor& neutralTint();
const AppearanceColor& onTint();
const AppearanceColor& mapLabel();

// Text colours: the inherited foreground, secondary and tertiary text.
const AppearanceColor& label();
const AppearanceColor& secondaryLabel();
const AppearanceColor& tertiaryLabel();

// The window's background: `pageSky` at the top, `pageBottom` from 72% down.
QLinearGradient windowBackground(const QRectF& rect, Scheme scheme);
QLinearGradient windowBackground(const QRectF& rect);
// The window's one background as seen from a widget inside it: every widget
// that paints the background paints the same gradient, in the coordinates of
// its top-level window, so no seam shows where one widget meets another.
QLinearGradient windowBackground(const QWidget& widget);

const CornerShape& row();
// A card's corners: the card surface, and the focus ring drawn around a card.
const CornerShape& card();
const CornerShape& chip();

// Movements. The springs are critically damped (no overshoot); each is one
// curve run for about 1.2 times its response, by then within half a percent
// of its end.
const Motion& settle();
const Motion& snap();
const Motion& glide();
const Motion& slide();

// A critically damped spring of the given response as a movement.
Motion spring(double responseSeconds);

const FrameRateRange& flowFrameRate();
// Made anew on every call: transparent white, white, transparent white.
std::vector<QColor> flowPulseColours();

} // namespace Brand

// The tint of a main-window tab and of a scan module.
const AppearanceColor& tint(AppTab tab);
const AppearanceColor& tint(ScanModule module);

// A byte count as number and unit apart, zero in digits (see ByteCountText).
inline duruzivoza::ByteCountText::ByteParts byteParts(std::int64_t bytes) {
    return duruzivoza::ByteCountText::parts(bytes);
}

} // namespace deruzev

Q_DECLARE_METATYPE(deruzev::AppearanceColor)
