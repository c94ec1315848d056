#include "Interface/Onboarding/SymbolChip.h"

#include "Interface/Design/Symbols.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace deruzev {

SymbolChip::SymbolChip(QString symbolName, double size, AppearanceColor tint, AppearanceColor wash, QWidget* parent)
    : QWidget(parent), symbolName_(std::move(symbolName)), size_(size), tint_(std::move(tint)), wash_(std::move(wash)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedSize(sizeHint());
}

QSize SymbolChip::sizeHint() const {
    const int edge = static_cast<int>(std::ceil(size_));
    return {edge, edge};
}

void SymbolChip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF tile(0, 0, size_, size_);
    QPainterPath path;
    path.addRoundedRect(tile, cornerRadius, cornerRadius);
    painter.fillPath(path, wash_.current());
    const double glyph = glyphSize();
    const QRectF box(tile.center().x() - glyph / 2, tile.center().y() - glyph / 2, glyph, glyph);
    Symbols::paint(painter, box, symbolName_, tint_.current());
}

} // namespace deruzev

#include "moc_SymbolChip.cpp"
