#pragma once

#include <QRectF>

class QPainter;

namespace deruzev {

// Draws a switch in `track`: a capsule tinted with the accent when on, and a
// white knob at the trailing end when on (mirrored right to left). Dimming a
// disabled switch is the caller's; keyboard focus shows as the design's ring.
void paintSwitch(QPainter& painter, const QRectF& track, bool on, Qt::LayoutDirection direction);

} // namespace deruzev
