#pragma once

#include <QRectF>

class QPainter;

namespace deruzev {

// Draws a switch in `track`: a capsule tinted with the accent when on, and a
// white knob at the trailing end when on (mirrored right to left). A focus
// ring around it when `focused`. Dimming a disabled switch is the caller's.
void paintSwitch(QPainter& painter, const QRectF& track, bool on, Qt::LayoutDirection direction, bool focused = false);

} // namespace deruzev
