#include "Store/Overview/ChartGeometry.h"

#include <algorithm>
#include <cmath>

namespace deruzev::ChartGeometry {
namespace {

double plain(double value) { return std::isfinite(value) ? value : 0.0; }

} // namespace

double lineScale(const std::vector<double>& values) {
    double largest = 0;
    bool above = false;
    for (const double value : values) {
        const double shown = plain(value);
        if (shown > 1) {
            above = true;
        }
        largest = std::max(largest, shown);
    }
    return above ? std::max(largest, 0.0001) : 1.0;
}

std::vector<QPointF> linePoints(const std::vector<double>& values, const QSizeF& size) {
    std::vector<QPointF> points;
    points.reserve(values.size());
    const double top = lineScale(values);
    const double step = size.width() / static_cast<double>(std::max<std::size_t>(values.size(), 2) - 1);
    for (std::size_t index = 0; index < values.size(); ++index) {
        const double share = std::min(plain(values[index]) / top, 1.0);
        points.emplace_back(static_cast<double>(index) * step, size.height() * (1 - 0.9 * share) - 1);
    }
    return points;
}

std::vector<QPointF> fillOutline(const std::vector<double>& values, const QSizeF& size) {
    auto points = linePoints(values, size);
    if (points.empty()) {
        return points;
    }
    std::vector<QPointF> outline;
    outline.reserve(points.size() + 2);
    outline.emplace_back(points.front().x(), size.height());
    outline.insert(outline.end(), points.begin(), points.end());
    outline.emplace_back(points.back().x(), size.height());
    return outline;
}

double barSlot(std::size_t count, double width) {
    return width / static_cast<double>(std::max<std::size_t>(count, 13));
}

std::vector<QRectF> bars(const std::vector<double>& values, const QSizeF& size) {
    std::vector<QRectF> made;
    made.reserve(values.size());
    const double slot = barSlot(values.size(), size.width());
    const double barWidth = std::max(slot - 2, 1.0);
    const auto count = static_cast<double>(values.size());
    for (std::size_t index = 0; index < values.size(); ++index) {
        const double value = std::min(plain(values[index]), 1.0);
        const double height = std::max(2.0, size.height() * value);
        const double slotLeft = size.width() - (count - static_cast<double>(index)) * slot;
        made.emplace_back(slotLeft + (slot - barWidth) / 2, size.height() - height, barWidth, height);
    }
    return made;
}

} // namespace deruzev::ChartGeometry
