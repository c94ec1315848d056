#include "TokenLabel.h"

#include <QPainter>
#include <QStyle>

namespace deruzev {

TokenLabel::TokenLabel(QString text, AppearanceColor colour, QWidget* parent)
    : QLabel(std::move(text), parent), colour_(std::move(colour)) {
    // Painted as plain text, so measured as plain text too (outside text that
    // looks like markup must not change the label's size).
    setTextFormat(Qt::PlainText);
}

void TokenLabel::setColour(AppearanceColor colour) {
    if (colour == colour_) {
        return;
    }
    colour_ = std::move(colour);
    update();
}

void TokenLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(colour_.current());
    painter.setFont(font());
    const QRect area = contentsRect();
    const Qt::Alignment aligned = QStyle::visualAlignment(layoutDirection(), alignment());
    int flags = static_cast<int>(aligned);
    if (wordWrap()) {
        flags |= Qt::TextWordWrap;
    }
    painter.drawText(area, flags, text());
}

} // namespace deruzev
