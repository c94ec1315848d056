/*
 * Paints a named symbol in a fixed square, and prepares outside text for tooltips. The name is
 * read at each paint and does not affect the size, so changing it needs only a repaint.
 */
#include "Interface/Design/SymbolGlyph.h"

#include "Interface/Design/Symbols.h"

#include <QPainter>

namespace deruzev {

SymbolGlyph::SymbolGlyph(QString name, double size, AppearanceColor colour, QWidget* parent)
    : QWidget(parent), name_(std::move(name)), size_(size), colour_(std::move(colour)) {
    setFixedSize(sizeHint());
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SymbolGlyph::setName(const QString& name) {
    if (name != name_) {
        name_ = name;
        update();
    }
}

QSize SymbolGlyph::sizeHint() const {
    // Rounded up to whole pixels: 10.5 gives 11.
    const int side = static_cast<int>(std::ceil(size_));
    return {side, side};
}

void SymbolGlyph::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (layoutDirection() == Qt::RightToLeft && name_.contains(QLatin1String(".forward"))) {
        // Forward is towards the reading's end: the left, right to left.
        painter.translate(width(), 0);
        // Together with the shift by width(), x lands at width() - x; the flip alone would draw
        // outside the widget.
        painter.scale(-1, 1);
    }
    Symbols::paint(painter, QRectF(rect()), name_, colour_.current());
}

QString plainToolTip(const QString& text) {
    if (text.isEmpty()) {
        return {};
    }
    // The wrapper makes Qt read the string as rich text, so the escapes turn back into their
    // characters.
    return QStringLiteral("<qt>") + text.toHtmlEscaped() + QStringLiteral("</qt>");
}

} // namespace deruzev

#include "moc_SymbolGlyph.cpp"
