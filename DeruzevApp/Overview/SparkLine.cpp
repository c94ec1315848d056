#include "Overview/SparkLine.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace deruzev {

SparkLine::SparkLine(std::vector<double> values, AppearanceColor tint, bool filled, QWidget* parent)
    : QWidget(parent), values_(std::move(values)), tint_(std::move(tint)), filled_(filled) {}

void SparkLine::setValues(std::vector<double> values) {
    if (values == values_) {
        return;
    }
    values_ = std::move(values);
    update();
}

std::vector<QPointF> SparkLine::points(const std::vector<double>& values, const QRectF& rect) {
    std::vector<QPointF> made;
    if (values.size() < 2) {
        return made;
    }
    const auto clean = [](double value) { return std::isfinite(value) ? std::max(0.0, value) : 0.0; };
    double largest = 1;
    for (const double value : values) {
        largest = std::max(largest, clean(value));
    }
    const double step = rect.width() / static_cast<double>(values.size() - 1);
    for (std::size_t i = 0; i < values.size(); ++i) {
        const double share = clean(values[i]) / largest;
        made.emplace_back(rect.left() + step * static_cast<double>(i), rect.bottom() - share * 0.9 * rect.height());
    }
    return made;
}

void SparkLine::paintEvent(QPaintEvent*) {
    const auto line = points(values_, QRectF(rect()));
    if (line.empty()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colour = tint_.current();
    QPainterPath path(line.front());
    for (std::size_t i = 1; i < line.size(); ++i) {
        path.lineTo(line[i]);
    }
    if (filled_) {
        QPainterPath area = path;
        area.lineTo(line.back().x(), height());
        area.lineTo(line.front().x(), height());
        area.closeSubpath();
        QColor fill = colour;
        fill.setAlphaF(static_cast<float>(fill.alphaF() * fillOpacity));
        painter.fillPath(area, fill);
    }
    painter.setPen(QPen(colour, lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(path);
}

} // namespace deruzev
