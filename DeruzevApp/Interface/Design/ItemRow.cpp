#include "Interface/Design/ItemRow.h"

#include "Interface/Design/Components.h"
#include "Interface/Design/Symbols.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <cmath>

namespace deruzev {
namespace {

double itemRowSymbolSize(const QFont& font) { return QFontMetricsF(font).height() * 0.85; }
double itemRowSymbolGap(const QFont& font) { return itemRowSymbolSize(font) * 0.4; }

double itemRowTextWidth(const RowTextBlock& block, double width) {
    double left = width;
    if (block.symbol) {
        left -= itemRowSymbolSize(block.font) + itemRowSymbolGap(block.font);
    }
    if (block.trailingSymbol) {
        left -= itemRowSymbolSize(block.font) + itemRowSymbolGap(block.font);
    }
    return std::max(1.0, left);
}

QStringList wrap(const QString& text, const QFont& font, double width) {
    QStringList result;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        result.push_back(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    if (result.isEmpty()) {
        result.push_back(QString());
    }
    return result;
}

} // namespace

RowTextColumn::RowTextColumn(std::vector<RowTextBlock> blocks, double spacing)
    : blocks_(std::move(blocks)), spacing_(spacing) {}

QStringList RowTextColumn::lines(const RowTextBlock& block, double width) {
    const double available = itemRowTextWidth(block, width);
    if (block.maximumLines == 1) {
        // One line: the whole text when it fits (a layout measured to the
        // text's own width must not lose letters to a rounding), else cut in
        // the middle to the width, not to a few letters less.
        const QFontMetricsF metrics(block.font);
        const QString line = block.text.trimmed();
        if (!line.contains(QLatin1Char('\n'))) {
            if (metrics.horizontalAdvance(line) <= available + 0.5) {
                return {line};
            }
            return {metrics.elidedText(line, Qt::ElideMiddle, available)};
        }
    }
    QStringList wrapped = wrap(block.text, block.font, available);
    if (block.maximumLines > 0 && wrapped.size() > block.maximumLines) {
        // Cut in the middle: the lines that fit, the last one holding the
        // text's end after an ellipsis.
        const QFontMetricsF metrics(block.font);
        const QString elided = metrics.elidedText(block.text, Qt::ElideMiddle,
                                                  available * block.maximumLines - metrics.averageCharWidth() * 4);
        wrapped = wrap(elided, block.font, available);
        while (wrapped.size() > block.maximumLines) {
            wrapped.removeLast();
        }
    }
    return wrapped;
}

double RowTextColumn::blockHeight(const RowTextBlock& block, double width) const {
    return block.topPadding + lines(block, width).size() * QFontMetricsF(block.font).lineSpacing();
}

double RowTextColumn::height(double width) const {
    double total = 0;
    for (std::size_t index = 0; index < blocks_.size(); ++index) {
        total += blockHeight(blocks_[index], width) + (index > 0 ? spacing_ : 0);
    }
    return total;
}

std::vector<double> RowTextColumn::paint(QPainter& painter, const QRectF& rect) const {
    std::vector<double> tops;
    const bool rightToLeft = painter.layoutDirection() == Qt::RightToLeft;
    double y = rect.top();
    for (std::size_t index = 0; index < blocks_.size(); ++index) {
        const auto& block = blocks_[index];
        if (index > 0) {
            y += spacing_;
        }
        y += block.topPadding;
        tops.push_back(y);
        const QFontMetricsF metrics(block.font);
        const double lineHeight = metrics.lineSpacing();
        const double size = itemRowSymbolSize(block.font);
        double textLeft = rect.left();
        if (block.symbol) {
            const double x = rightToLeft ? rect.right() - size : rect.left();
            Symbols::paint(painter, QRectF(x, y + (lineHeight - size) / 2, size, size), *block.symbol,
                           block.symbolColour.current());
            textLeft += size + itemRowSymbolGap(block.font);
        }
        const double available = itemRowTextWidth(block, rect.width());
        const QStringList shown = lines(block, rect.width());
        painter.setFont(block.font);
        painter.setPen(block.colour.current());
        for (int line = 0; line < shown.size(); ++line) {
            const double lineWidth = std::min(available, metrics.horizontalAdvance(shown[line]));
            QRectF lineRect(textLeft, y, available, lineHeight);
            if (rightToLeft) {
                lineRect.moveRight(rect.right() - (textLeft - rect.left()));
            }
            // Never clipped to the line: the line is already cut to its
            // width, and a clip at its height takes the glyphs that reach
            // down to the descent away (an underscore vanishes).
            painter.drawText(lineRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip, shown[line]);
            if (block.trailingSymbol && line == shown.size() - 1) {
                const double gap = itemRowSymbolGap(block.font);
                const double x =
                    rightToLeft ? lineRect.right() - lineWidth - gap - size : lineRect.left() + lineWidth + gap;
                Symbols::paint(painter, QRectF(x, y + (lineHeight - size) / 2, size, size), *block.trailingSymbol,
                               block.trailingSymbolColour.current());
            }
            y += lineHeight;
        }
    }
    return tops;
}

ItemRow::Hit ItemRow::hitTest(const QPointF& point, double width) const {
    if (point.x() < 0 || point.y() < 0 || point.x() > width || point.y() > height(width)) {
        return Hit::none;
    }
    return Hit::body;
}

QString ItemRow::helpAt(const QPointF&, double) const { return {}; }

int ItemRow::doorAt(const QPointF&, double) const { return -1; }

QRectF ItemRow::checkboxRect(double) const { return {}; }

QRectF ItemRow::unlockRect(double) const { return {}; }

QRectF ItemRow::chevronRect(double) const { return {}; }

QRectF placedInRow(QRectF local, const QRectF& rect, bool rightToLeft) {
    if (rightToLeft) {
        local.moveLeft(rect.width() - local.right());
    }
    return local.translated(rect.topLeft());
}

QSizeF rowButtonSize(const QString& text) {
    const QFont font = Typography::system(RowText::caption, QFont::Medium);
    const QFontMetricsF metrics(font);
    return {metrics.horizontalAdvance(text) + itemRowSymbolSize(font) + itemRowSymbolGap(font) + 16,
            metrics.height() + 6};
}

void paintRowButton(QPainter& painter, const QRectF& rect, const QString& text, const QString& symbol,
                    const AppearanceColor& tint) {
    const QFont font = Typography::system(RowText::caption, QFont::Medium);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
    QColor fill = tint.current();
    fill.setAlphaF(0.12);
    painter.fillPath(shape, fill);
    QColor edge = tint.current();
    edge.setAlphaF(0.45);
    painter.setPen(QPen(edge, 1));
    painter.drawPath(shape);
    const double size = itemRowSymbolSize(font);
    const double contentWidth = size + itemRowSymbolGap(font) + QFontMetricsF(font).horizontalAdvance(text);
    double x = rect.center().x() - contentWidth / 2;
    Symbols::paint(painter, QRectF(x, rect.center().y() - size / 2, size, size), symbol, tint.current());
    x += size + itemRowSymbolGap(font);
    painter.setFont(font);
    painter.setPen(tint.current());
    painter.drawText(QRectF(x, rect.top(), rect.right() - x, rect.height()),
                     Qt::AlignAbsolute | Qt::AlignLeft | Qt::AlignVCenter, text);
    painter.restore();
}

} // namespace deruzev
