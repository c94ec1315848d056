/*
 * Shows a status as a tinted dot and a label inside a capsule outline. sizeHint and paintEvent
 * measure the label in the same font and repeat the same insets, so a change to one needs the same
 * change in the other.
 */
#include "Interface/Design/StatusChip.h"

#include "Interface/Design/ComponentShapes.h"
#include "Interface/Design/Typography.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>

namespace deruzev {

namespace {
QFont statusFont() { return Typography::monospaced(10.5, QFont::Medium); }
constexpr double statusDot = 6;
} // namespace

StatusChip::StatusChip(QString label, AppearanceColor tint, QWidget* parent)
    : QWidget(parent), label_(std::move(label)), tint_(std::move(tint)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize StatusChip::sizeHint() const {
    const QFontMetricsF metrics(statusFont());
    // Across: inset 9, dot 6, gap 6, label, inset 9, so a label 40 wide asks for 70.
    return ComponentShapes::ceilSize(9 + statusDot + 6 + metrics.horizontalAdvance(label_) + 9,
                                     5 + std::max(metrics.height(), statusDot) + 5);
}

void StatusChip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    const QFontMetricsF metrics(statusFont());
    const QRectF dot(9, (height() - statusDot) / 2, statusDot, statusDot);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tint_.current());
    painter.drawEllipse(ComponentShapes::mirrored(dot, width(), rightToLeft));
    // Measured from the unmirrored dot, so the label starts at 9 + 6 + 6 = 21; dot and label are
    // then each mirrored once.
    const QRectF text(dot.right() + 6, (height() - metrics.height()) / 2, metrics.horizontalAdvance(label_),
                      metrics.height());
    painter.setFont(statusFont());
    painter.setPen(Brand::secondaryLabel().current());
    // The box is as wide as the measured label, so left alignment serves both directions.
    painter.drawText(ComponentShapes::mirrored(text, width(), rightToLeft), Qt::AlignLeft | Qt::AlignVCenter, label_);
    ComponentShapes::strokeInside(painter, rect(), ComponentShapes::capsule, Brand::chipEdge().current());
}

} // namespace deruzev

#include "moc_StatusChip.cpp"
