#include "Interface/Design/TokenLabel.h"

#include "Interface/Design/Components.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>
#include <algorithm>
#include <cmath>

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

bool TokenLabel::cutsToOneLine() const { return !wordWrap() && !text().contains(QLatin1Char('\n')); }

QString TokenLabel::shownText() const {
    if (!cutsToOneLine()) {
        return text();
    }
    return CutText::line(const_cast<TokenLabel*>(this), text(), font(), contentsRect().width());
}

QSize TokenLabel::minimumSizeHint() const {
    QSize least = QLabel::minimumSizeHint();
    if (cutsToOneLine() && !text().isEmpty()) {
        // The first letters and the ellipsis.
        const QFontMetricsF metrics(font());
        const QMargins margins = contentsMargins();
        const int few = static_cast<int>(std::ceil(metrics.horizontalAdvance(text().left(3) + QChar(0x2026)))) +
                        margins.left() + margins.right() + 2 * margin();
        least.setWidth(std::min(least.width(), few));
    }
    return least;
}

void TokenLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    shownText(); // keeps the tooltip in step with the width
}

void TokenLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(colour_.current());
    painter.setFont(font());
    const QRect area = contentsRect();
    const Qt::Alignment aligned = QStyle::visualAlignment(layoutDirection(), alignment());
    // The paragraph runs in the label's direction, whatever letter the text
    // starts with: a right-to-left interface keeps a leading number with its
    // unit and puts the sentence's full stop at its end, on the left.
    int flags = static_cast<int>(aligned) |
                (layoutDirection() == Qt::RightToLeft ? Qt::TextForceRightToLeft : Qt::TextForceLeftToRight);
    if (wordWrap()) {
        flags |= Qt::TextWordWrap;
    }
    painter.drawText(area, flags, shownText());
}

} // namespace deruzev

#include "moc_TokenLabel.cpp"
