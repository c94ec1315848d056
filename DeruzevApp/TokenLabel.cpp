#include "TokenLabel.h"

#include <QPainter>
#include <QStyle>

namespace deruzev {

TokenLabel::TokenLabel(QString text, AppearanceColor colour, QWidget* parent)
    : QLabel(std::move(text), parent), colour_(std::move(colour)) {}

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
