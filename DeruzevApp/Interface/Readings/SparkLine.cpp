#include "Interface/Readings/SparkLine.h"

#include "Store/Overview/ChartGeometry.h"

#include <QPainter>
#include <QPainterPath>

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
    auto made = ChartGeometry::linePoints(values, rect.size());
    for (auto& point : made) {
        point += rect.topLeft();
    }
    return made;
}

void SparkLine::paint(QPainter& painter, const QRectF& rect, const std::vector<double>& values, const QColor& tint,
                      bool filled) {
    const auto line = points(values, rect);
    if (line.empty()) {
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (filled) {
        const auto outline = ChartGeometry::fillOutline(values, rect.size());
        QPainterPath area(outline.front() + rect.topLeft());
        for (std::size_t i = 1; i < outline.size(); ++i) {
            area.lineTo(outline[i] + rect.topLeft());
        }
        area.closeSubpath();
        QColor fill = tint;
        fill.setAlphaF(static_cast<float>(fill.alphaF() * fillOpacity));
        painter.fillPath(area, fill);
    }
    QPainterPath path(line.front());
    for (std::size_t i = 1; i < line.size(); ++i) {
        path.lineTo(line[i]);
    }
    QPen pen(tint, lineWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(miterLimit);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
    painter.restore();
}

void SparkLine::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint(painter, QRectF(rect()), values_, tint_.current(), filled_);
}

} // namespace deruzev

#include "moc_SparkLine.cpp"
