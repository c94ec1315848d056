/*
 * Paints and measures a clickable capsule whose look follows its style, its enabled and pressed
 * state and an optional leading symbol. sizeHint and paintEvent use the same font and spacing, so
 * a button given its hinted width shows its text whole; with less, the text is cut at its end
 * through CutText. Setters store the value and ask for a repaint; setSymbol also asks for a new
 * layout, because a symbol changes the width.
 */
#include "Interface/Design/CapsuleButton.h"

#include "Interface/Design/ComponentShapes.h"
#include "Interface/Design/CutText.h"
#include "Interface/Design/DesignTokens.h"
#include "Interface/Design/Spacing.h"
#include "Interface/Design/Symbols.h"
#include "Interface/Design/Typography.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>

namespace deruzev {

namespace {
QFont capsuleFont() { return Typography::system(13, QFont::DemiBold); }
constexpr double capsuleSymbol = 13;
} // namespace

CapsuleButton::CapsuleButton(QString text, CapsuleStyle style, QWidget* parent)
    : QAbstractButton(parent), style_(style) {
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

double CapsuleButton::bodyOpacity(bool isEnabled, bool isPressed) {
    if (!isEnabled) {
        return 0.45;
    }
    return isPressed ? 0.84 : 1.0;
}

void CapsuleButton::setCapsuleStyle(CapsuleStyle style) {
    if (style != style_) {
        style_ = style;
        update();
    }
}

void CapsuleButton::setSymbol(std::optional<QString> name) {
    symbol_ = std::move(name);
    updateGeometry();
    update();
}

QSize CapsuleButton::sizeHint() const {
    const QFontMetricsF metrics(capsuleFont());
    const double symbol = symbol_ ? capsuleSymbol + Spacing::extraSmall : 0;
    return ComponentShapes::ceilSize(20 + symbol + metrics.horizontalAdvance(text()) + 20, 10 + metrics.height() + 10);
}

// Tests the centre of the pixel against the capsule, so the corners outside the rounded ends take
// no clicks. In a 100 by 36 button, pixel (0, 18) is inside and (0, 0) is not.
bool CapsuleButton::hitButton(const QPoint& position) const {
    return ComponentShapes::capsule(QRectF(rect())).contains(QPointF(position) + QPointF(0.5, 0.5));
}

void CapsuleButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(bodyOpacity(isEnabled(), isDown()));
    const QRectF body(rect());
    if (style_ == CapsuleStyle::primary || style_ == CapsuleStyle::destructive) {
        painter.fillPath(ComponentShapes::capsule(body),
                         (style_ == CapsuleStyle::destructive ? Brand::danger() : Brand::accent()).current());
        painter.setPen(Brand::onTint().current());
    } else {
        // strokeInside leaves its own pen in the painter, so the text colour must be set after it.
        ComponentShapes::strokeInside(painter, body, ComponentShapes::capsule, Brand::chipEdge().current());
        painter.setPen(Brand::label().current());
    }
    painter.setFont(capsuleFont());
    if (symbol_) {
        // The symbol and the text, centred together; the symbol leads.
        const QFontMetricsF metrics(capsuleFont());
        // 20 points stay free at each end, as in sizeHint. With a symbol, a button 100 wide leaves
        // its text at most 100 - 40 - 13 - 6 = 41 points; the max keeps a very narrow button from
        // giving a negative width.
        const double textWidth = std::min(metrics.horizontalAdvance(text()),
                                          std::max(0.0, body.width() - 40 - capsuleSymbol - Spacing::extraSmall));
        const double group = capsuleSymbol + Spacing::extraSmall + textWidth;
        const double start = body.center().x() - group / 2;
        const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
        const QRectF symbolRect = ComponentShapes::mirrored(
            QRectF(start, body.center().y() - capsuleSymbol / 2, capsuleSymbol, capsuleSymbol), body.width(),
            rightToLeft);
        const QRectF textRect = ComponentShapes::mirrored(
            QRectF(start + capsuleSymbol + Spacing::extraSmall, body.top(), textWidth, body.height()), body.width(),
            rightToLeft);
        // The symbol takes the pen colour chosen above for the style.
        Symbols::paint(painter, symbolRect, *symbol_, painter.pen().color());
        painter.drawText(textRect, Qt::AlignCenter | Qt::TextSingleLine,
                         CutText::line(this, text(), capsuleFont(), textWidth));
    } else {
        painter.drawText(body, Qt::AlignCenter | Qt::TextSingleLine,
                         CutText::line(this, text(), capsuleFont(), body.width() - 40));
    }
}

} // namespace deruzev

#include "moc_CapsuleButton.cpp"
