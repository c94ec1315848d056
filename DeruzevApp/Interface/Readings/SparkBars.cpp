#include "Interface/Readings/SparkBars.h"

#include "Store/Overview/ChartGeometry.h"

#include <QPainter>

namespace deruzev {

SparkBars::SparkBars(std::vector<double> values, AppearanceColor tint, QWidget* parent)
    : QWidget(parent), values_(std::move(values)), tint_(std::move(tint)) {}

void SparkBars::setValues(std::vector<double> values) {
    if (values == values_) {
        return;
    }
    values_ = std::move(values);
    update();
}

void SparkBars::paint(QPainter& painter, const QRectF& rect, const std::vector<double>& values, const QColor& tint) {
    painter.save();
    for (const auto& bar : ChartGeometry::bars(values, rect.size())) {
        painter.fillRect(bar.translated(rect.topLeft()), tint);
    }
    painter.restore();
}

void SparkBars::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint(painter, QRectF(rect()), values_, tint_.current());
}

} // namespace deruzev

#include "moc_SparkBars.cpp"
