#include "Interface/Design/Card.h"

#include "Interface/Design/ComponentShapes.h"
#include "Interface/Design/DesignTokens.h"

#include <QHBoxLayout>
#include <QPaintEvent>
#include <QPainter>
#include <cmath>

namespace deruzev {

void paintCardSurface(QPainter& painter, const QRectF& rect) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const CornerShape& card = Brand::card();
    painter.fillPath(card.path(rect), Brand::cardFill().current());
    ComponentShapes::strokeInside(
        painter, rect, [&](const QRectF& r) { return card.path(r); }, Brand::cardStroke().current());
    painter.restore();
}

void paintCardSurface(QPainter& painter, const QRect& rect, const QRect& repainted) {
    // A repaint wholly inside the corners and the border (a child's animation,
    // frame by frame) needs only the fill there: the same pixels, without
    // tracing the whole outline for them.
    const int inset = static_cast<int>(std::ceil(Brand::card().radius));
    if (rect.adjusted(inset, inset, -inset, -inset).contains(repainted)) {
        painter.fillRect(repainted, Brand::cardFill().current());
        return;
    }
    paintCardSurface(painter, QRectF(rect));
}

Card::Card(double padding, QWidget* content, QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    const int margin = static_cast<int>(std::lround(padding));
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->addWidget(content, 1, Qt::AlignLeading | Qt::AlignTop);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void Card::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    paintCardSurface(painter, rect(), event->rect());
}

} // namespace deruzev

#include "moc_Card.cpp"
