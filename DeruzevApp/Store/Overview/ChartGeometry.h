#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <vector>

namespace deruzev::ChartGeometry {

// Where the small history charts of the gauge cards put their marks, in a
// chart of `size` (y grows downwards from the top edge). Values are oldest
// first; a value that is not a number counts as 0.

// The line chart's scale: the largest value when any is above 1 (never
// below 0.0001), else 1.
double lineScale(const std::vector<double>& values);

// The line's points: spread evenly across the whole width (one step of
// W / (max(n, 2) - 1)), each at H * (1 - 0.9 * f) - 1 where f is the value
// over the scale, at most 1. A value of 0 lies 1 point above the bottom edge,
// the top of the scale a tenth of the height below the top edge, less 1.
std::vector<QPointF> linePoints(const std::vector<double>& values, const QSizeF& size);

// The outline of the area under the line: down from the first point to the
// bottom edge, through every point, down to the bottom edge under the last
// one. Empty without values.
std::vector<QPointF> fillOutline(const std::vector<double>& values, const QSizeF& size);

// The width of one bar's slot: a thirteenth of the width up to 13 values,
// narrower with more so that all of them fit.
double barSlot(std::size_t count, double width);

// The bar chart's bars, newest at the right edge: each centred in its slot,
// max(slot - 2, 1) wide and max(2, H * v) tall (v above 1 counts as 1),
// standing on the bottom edge.
std::vector<QRectF> bars(const std::vector<double>& values, const QSizeF& size);

} // namespace deruzev::ChartGeometry
