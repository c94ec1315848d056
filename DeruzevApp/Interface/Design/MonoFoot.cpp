/*
 * Shows one line of monospaced text in the secondary colour, cut at its end to fit. The widget's
 * paintEvent hands the drawing to the static paint, which other views can call with their own
 * rectangle, so both look the same.
 */
#include "Interface/Design/MonoFoot.h"

#include "Interface/Design/ComponentShapes.h"
#include "Interface/Design/CutText.h"
#include "Interface/Design/DesignTokens.h"
#include "Interface/Design/Typography.h"

#include <QFontMetricsF>
#include <QPainter>

namespace deruzev {

namespace {
QFont monoFootFont() { return Typography::monospaced(11); }
} // namespace

MonoFoot::MonoFoot(QString text, QWidget* parent) : QWidget(parent), text_(std::move(text)) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize MonoFoot::sizeHint() const {
    const QFontMetricsF metrics(monoFootFont());
    return ComponentShapes::ceilSize(metrics.horizontalAdvance(text_), metrics.height());
}

void MonoFoot::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The result is dropped: the call is made for the tooltip it keeps on the widget while the
    // text is cut. The cutting that shows is done again in paint.
    CutText::line(this, text_, monoFootFont(), width());
    paint(painter, QRectF(rect()), text_, layoutDirection());
}

void MonoFoot::paint(QPainter& painter, const QRectF& rect, const QString& text, Qt::LayoutDirection direction) {
    painter.save();
    painter.setFont(monoFootFont());
    painter.setPen(Brand::secondaryLabel().current());
    const QFontMetricsF metrics(monoFootFont());
    painter.setLayoutDirection(direction);
    // AlignLeading follows the direction set on the painter, so a right-to-left line starts at the
    // right edge.
    painter.drawText(rect, Qt::AlignLeading | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip,
                     metrics.elidedText(text, Qt::ElideRight, rect.width()));
    painter.restore();
}

double MonoFoot::lineHeight() { return QFontMetricsF(monoFootFont()).height(); }

} // namespace deruzev

#include "moc_MonoFoot.cpp"
