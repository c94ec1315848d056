/*
 * Paints a switch in one pass from the state it is handed, and restores the painter's own settings
 * afterwards.
 */
#include "Interface/Design/PaintedSwitch.h"

#include "Interface/Design/DesignTokens.h"

#include <QPainter>

namespace deruzev {

void paintSwitch(QPainter& painter, const QRectF& track, bool on, Qt::LayoutDirection direction) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const double radius = track.height() / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(on ? Brand::accent().current() : Brand::chipEdge().current());
    painter.drawRoundedRect(track, radius, radius);
    const double knob = track.height() - 4;
    // Left to right, on puts the knob at the right; right to left the comparison flips, so on puts
    // it at the left.
    const bool atTrailing = on != (direction == Qt::RightToLeft);
    const double x = atTrailing ? track.right() - 2 - knob : track.left() + 2;
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
    painter.restore();
}

} // namespace deruzev
