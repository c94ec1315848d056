/*
 * Draws a line of monospaced text inside an outline, as a widget or straight into a rectangle
 * given by another view. The widget asks for the size that the static size method works out, and
 * its paintEvent uses the same font, insets and colour choice as the static paint. A tint, when
 * present, colours both text and outline; without one each has its own default.
 */
#include "Interface/Design/MonoChip.h"

#include "Interface/Design/ComponentShapes.h"
#include "Interface/Design/CutText.h"
#include "Interface/Design/Typography.h"

#include <QFontMetricsF>
#include <QPainter>

namespace deruzev {

namespace {
QFont monoChipFont() { return Typography::monospaced(10, QFont::Medium); }
} // namespace

MonoChip::MonoChip(QString text, std::optional<AppearanceColor> tint, QWidget* parent)
    : QWidget(parent), text_(std::move(text)), tint_(std::move(tint)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QColor MonoChip::textColour() const { return (tint_ ? *tint_ : Brand::secondaryLabel()).current(); }

QColor MonoChip::outlineColour() const { return (tint_ ? *tint_ : Brand::chipEdge()).current(); }

// The size is already rounded up to whole pixels, so toSize loses nothing.
QSize MonoChip::sizeHint() const { return size(text_).toSize(); }

QSizeF MonoChip::size(const QString& text) {
    const QFontMetricsF metrics(monoChipFont());
    // The 12 and 4 are the insets of both drawing methods, 6 at each side and 2 above and below.
    // They must change together, or the text no longer fits the chip's own size.
    return QSizeF(ComponentShapes::ceilSize(metrics.horizontalAdvance(text) + 12, metrics.height() + 4));
}

void MonoChip::paint(QPainter& painter, const QRectF& rect, const QString& text,
                     const std::optional<AppearanceColor>& tint) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(monoChipFont());
    painter.setPen((tint ? *tint : Brand::secondaryLabel()).current());
    // The text isn't cut here, and may run past a rectangle narrower than what size gives.
    painter.drawText(rect.adjusted(6, 2, -6, -2), Qt::AlignCenter | Qt::TextSingleLine | Qt::TextDontClip, text);
    ComponentShapes::strokeInside(
        painter, rect, [](const QRectF& r) { return Brand::chip().path(r); },
        (tint ? *tint : Brand::chipEdge()).current());
    painter.restore();
}

void MonoChip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(monoChipFont());
    painter.setPen(textColour());
    // A widget narrower than its hint shows the text cut to the width left between the two 6 pixel
    // insets.
    painter.drawText(QRectF(rect()).adjusted(6, 2, -6, -2), Qt::AlignCenter | Qt::TextSingleLine | Qt::TextDontClip,
                     CutText::line(this, text_, monoChipFont(), width() - 12));
    ComponentShapes::strokeInside(
        painter, rect(), [](const QRectF& r) { return Brand::chip().path(r); }, outlineColour());
}

} // namespace deruzev

#include "moc_MonoChip.cpp"
