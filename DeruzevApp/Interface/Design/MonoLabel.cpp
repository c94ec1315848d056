/*
 * Draws an upper-case caption, with an optional symbol ahead of it, as a widget or into another
 * view's rectangle. Both ways lay the parts out from the left, symbol first and text after the
 * spacing, and then mirror the boxes for right-to-left. The widget measures and draws through
 * labelFont, shownText, symbolRect and textRect, while the static paint and size repeat the same
 * arithmetic from their arguments. A change to the font, spacing or symbol size has to reach both.
 */
#include "Interface/Design/MonoLabel.h"

#include "Interface/Design/ComponentShapes.h"
#include "Interface/Design/CutText.h"
#include "Interface/Design/Symbols.h"
#include "Interface/Design/Typography.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>

namespace deruzev {

namespace {
constexpr double monoLabelSpacing = 7;
constexpr double monoLabelSymbol = 11;
} // namespace

MonoLabel::MonoLabel(QString text, std::optional<QString> symbol, AppearanceColor tint, double tracking,
                     QWidget* parent)
    : QWidget(parent), text_(std::move(text)), symbol_(std::move(symbol)), tint_(std::move(tint)), tracking_(tracking) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QFont MonoLabel::labelFont() const {
    return Typography::tracked(Typography::monospaced(11, QFont::DemiBold), tracking_, text_);
}

// Measuring has to use this text and not text_, as upper case letters differ in width and some
// languages change the letters themselves.
QString MonoLabel::shownText() const { return Typography::upperCased(text_, locale()); }

QRectF MonoLabel::symbolRect() const {
    if (!symbol_) {
        return {};
    }
    // Centred vertically: in a widget 16 tall the 11 pixel symbol starts at 2.5.
    const QRectF box(0, (height() - monoLabelSymbol) / 2, monoLabelSymbol, monoLabelSymbol);
    return ComponentShapes::mirrored(box, width(), layoutDirection() == Qt::RightToLeft);
}

QRectF MonoLabel::textRect() const {
    const QFontMetricsF metrics(labelFont());
    // With a symbol the text starts at 11 + 7 = 18, without one at the very edge.
    const double left = symbol_ ? monoLabelSymbol + monoLabelSpacing : 0;
    // This is the box of the whole text, even when the widget is too narrow for it; paintEvent
    // narrows it when needed.
    const QRectF box(left, (height() - metrics.height()) / 2, metrics.horizontalAdvance(shownText()), metrics.height());
    return ComponentShapes::mirrored(box, width(), layoutDirection() == Qt::RightToLeft);
}

QSize MonoLabel::sizeHint() const {
    const QFontMetricsF metrics(labelFont());
    const double symbol = symbol_ ? monoLabelSymbol + monoLabelSpacing : 0;
    // The symbol sets the least height, so a font with shorter lines can't crop it.
    return ComponentShapes::ceilSize(symbol + metrics.horizontalAdvance(shownText()),
                                     std::max(metrics.height(), monoLabelSymbol));
}

double MonoLabel::paint(QPainter& painter, const QRectF& rect, const QString& text,
                        const std::optional<QString>& symbol, const QColor& tint, double tracking,
                        const QLocale& locale, Qt::LayoutDirection direction) {
    const auto font = Typography::tracked(Typography::monospaced(11, QFont::DemiBold), tracking, text);
    const QFontMetricsF metrics(font);
    const QString shown = Typography::upperCased(text, locale);
    const bool rightToLeft = direction == Qt::RightToLeft;
    const double left = symbol ? monoLabelSymbol + monoLabelSpacing : 0;
    // The text gets what the symbol leaves, and never a negative width when the rectangle is
    // narrower than the symbol and its spacing.
    const double textWidth = std::min(metrics.horizontalAdvance(shown), std::max(0.0, rect.width() - left));
    // Takes a box measured from the rectangle's corner to painter coordinates, flipped within the
    // rectangle for right-to-left. In a rectangle from 10 to 110, a symbol box of 0 to 11 moves to
    // 10 to 21, and flipped it starts at 10 + 110 - 21 = 99.
    auto place = [&](QRectF box) {
        box.translate(rect.topLeft());
        return rightToLeft ? QRectF(rect.left() + rect.right() - box.right(), box.y(), box.width(), box.height()) : box;
    };
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (symbol) {
        Symbols::paint(painter,
                       place(QRectF(0, (rect.height() - monoLabelSymbol) / 2, monoLabelSymbol, monoLabelSymbol)),
                       *symbol, tint);
    }
    painter.setFont(font);
    painter.setPen(tint);
    // The extra half pixel keeps a text that fits exactly from being cut over a rounding
    // difference.
    painter.drawText(place(QRectF(left, (rect.height() - metrics.height()) / 2, textWidth, metrics.height())),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip,
                     metrics.elidedText(shown, Qt::ElideRight, textWidth + 0.5));
    painter.restore();
    // The width used, counted from the rectangle's leading edge: a symbol and 40 pixels of text
    // give 18 + 40 = 58. A text that was cut counts with the room it had.
    return left + textWidth;
}

QSizeF MonoLabel::size(const QString& text, bool hasSymbol, double tracking, const QLocale& locale) {
    const auto font = Typography::tracked(Typography::monospaced(11, QFont::DemiBold), tracking, text);
    const QFontMetricsF metrics(font);
    const double symbol = hasSymbol ? monoLabelSymbol + monoLabelSpacing : 0;
    // Left unrounded, unlike sizeHint, so a caller that needs whole pixels has to round up itself.
    return {symbol + metrics.horizontalAdvance(Typography::upperCased(text, locale)),
            std::max(metrics.height(), monoLabelSymbol)};
}

void MonoLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colour = tint_.current();
    if (symbol_) {
        Symbols::paint(painter, symbolRect(), *symbol_, colour);
    }
    painter.setFont(labelFont());
    painter.setPen(colour);
    // Cut at its end when the label is given less than its width.
    const double left = symbol_ ? monoLabelSymbol + monoLabelSpacing : 0;
    const double room = std::max(0.0, width() - left);
    const QString shown = CutText::line(this, shownText(), labelFont(), room);
    QRectF box = textRect();
    // A box wider than the room is rebuilt from the leading edge. In a widget 100 wide with a
    // symbol the room is 82, so the text takes 18 to 100, or 0 to 82 when mirrored.
    if (box.width() > room) {
        box = ComponentShapes::mirrored(QRectF(left, box.y(), room, box.height()), width(),
                                        layoutDirection() == Qt::RightToLeft);
    }
    painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip, shown);
}

} // namespace deruzev

#include "moc_MonoLabel.cpp"
