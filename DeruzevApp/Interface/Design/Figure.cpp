#include "Interface/Design/Figure.h"

#include "Interface/Design/ComponentShapes.h"
#include "Interface/Design/DesignTokens.h"
#include "Interface/Design/Typography.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>

namespace deruzev {

namespace {
constexpr double figureSpacing = 3;
QFont figureValueFont(double scale) { return Typography::system(32 * scale, QFont::DemiBold); }
QFont figureUnitFont(double scale) { return Typography::system(14 * scale, QFont::Medium); }
} // namespace

Figure::Figure(QString value, std::optional<QString> unit, QWidget* parent)
    : QWidget(parent), value_(std::move(value)), unit_(std::move(unit)) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

double Figure::naturalWidth() const { return naturalWidth(value_, unit_); }

double Figure::naturalWidth(const QString& value, const std::optional<QString>& unit) {
    double width = QFontMetricsF(figureValueFont(1)).horizontalAdvance(value);
    if (unit) {
        width += figureSpacing + QFontMetricsF(figureUnitFont(1)).horizontalAdvance(*unit);
    }
    return width;
}

double Figure::scale(double width) const { return scale(value_, unit_, width); }

double Figure::scale(const QString& value, const std::optional<QString>& unit, double width) {
    const double natural = naturalWidth(value, unit);
    if (natural <= width || natural <= 0) {
        return 1.0;
    }
    return std::max(minimumScale, width / natural);
}

double Figure::lineHeight() { return QFontMetricsF(figureValueFont(1)).height(); }

QSize Figure::sizeHint() const { return ComponentShapes::ceilSize(naturalWidth(), lineHeight()); }

void Figure::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint(painter, QRectF(rect()), value_, unit_, layoutDirection());
}

void Figure::paint(QPainter& painter, const QRectF& rect, const QString& valueText,
                   const std::optional<QString>& unitText, Qt::LayoutDirection direction) {
    painter.save();
    painter.setRenderHint(QPainter::TextAntialiasing);
    const double factor = scale(valueText, unitText, rect.width());
    const QFontMetricsF value(figureValueFont(factor));
    const QFontMetricsF unit(figureUnitFont(factor));
    const double baseline = (rect.height() - value.height()) / 2 + value.ascent();
    const bool rightToLeft = direction == Qt::RightToLeft;
    QRectF valueBox(0, baseline - value.ascent(), value.horizontalAdvance(valueText), value.height());
    painter.setFont(figureValueFont(factor));
    painter.setPen(Brand::label().current());
    painter.drawText(ComponentShapes::mirrored(valueBox, rect.width(), rightToLeft).translated(rect.topLeft()),
                     Qt::AlignLeft | Qt::AlignTop, valueText);
    if (unitText) {
        QRectF unitBox(valueBox.right() + figureSpacing * factor, baseline - unit.ascent(),
                       unit.horizontalAdvance(*unitText), unit.height());
        painter.setFont(figureUnitFont(factor));
        painter.setPen(Brand::secondaryLabel().current());
        painter.drawText(ComponentShapes::mirrored(unitBox, rect.width(), rightToLeft).translated(rect.topLeft()),
                         Qt::AlignLeft | Qt::AlignTop, *unitText);
    }
    painter.restore();
}

} // namespace deruzev

#include "moc_Figure.cpp"
