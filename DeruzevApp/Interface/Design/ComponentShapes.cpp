/*
 * Holds the rounding, mirroring, capsule and outline helpers that components measure and paint
 * with.
 */
#include "Interface/Design/ComponentShapes.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace deruzev::ComponentShapes {

QSize ceilSize(double width, double height) {
    return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height))};
}

QRectF mirrored(const QRectF& rect, double width, bool rightToLeft) {
    if (!rightToLeft) {
        return rect;
    }
    // In a box 100 wide, a rect at x 10 and 20 wide moves to 100 - 10 - 20 = 70.
    return {width - rect.x() - rect.width(), rect.y(), rect.width(), rect.height()};
}

QPainterPath capsule(const QRectF& rect) {
    QPainterPath path;
    const double radius = std::min(rect.width(), rect.height()) / 2;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

void strokeInside(QPainter& painter, const QRectF& rect, const std::function<QPainterPath(const QRectF&)>& shape,
                  const QColor& colour) {
    QPen pen(colour, 1.0);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // The pen is centred on its path, so half a point of inset keeps the line within rect.
    painter.drawPath(shape(rect.adjusted(0.5, 0.5, -0.5, -0.5)));
}

} // namespace deruzev::ComponentShapes
