#pragma once

#include <QPainterPath>
#include <QRectF>
#include <QSize>
#include <functional>

class QColor;
class QPainter;

namespace deruzev {

// The measures and shapes the design's components share.
namespace ComponentShapes {

// A size in whole points, rounded up.
QSize ceilSize(double width, double height);
// `rect`, laid out left to right in a box `width` wide, mirrored in that box
// when right to left.
QRectF mirrored(const QRectF& rect, double width, bool rightToLeft);
// A rounded rectangle whose ends are half circles.
QPainterPath capsule(const QRectF& rect);
// A 1-point outline drawn inside the shape's edge.
void strokeInside(QPainter& painter, const QRectF& rect, const std::function<QPainterPath(const QRectF&)>& shape,
                  const QColor& colour);

} // namespace ComponentShapes

} // namespace deruzev
