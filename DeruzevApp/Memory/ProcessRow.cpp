/*
 * Lays out and draws one list entry as a fixed-height line with an optional warning block under
 * it. The item and the flag are copied at construction, so measuring, painting and accessibility
 * all work from the same data. height() and paint() each compute the layout for themselves, so
 * their gaps and paddings must agree or the warning overruns the row. On the line the size claims
 * its room first, then the title, and the details get what is left.
 */
#include "Memory/ProcessRow.h"

#include "Components.h"
#include "Support/ByteCountText.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace deruzev {
namespace {

QString text(const std::string& value) { return QString::fromStdString(value); }
QFont titleFont() { return Typography::system(13, QFont::DemiBold); }
QFont detailsFont() { return Typography::monospaced(11); }
QFont sizeFont() { return Typography::monospaced(12); }
constexpr double lineHeight = 20;
constexpr double verticalPadding = 2;

} // namespace

ProcessRow::ProcessRow(const duruzivoza::CleanupItem& item, bool showsWarning)
    : item_(item), showsWarning_(showsWarning) {}

QString ProcessRow::detailsText() const {
    QStringList pieces;
    for (const auto& detail : item_.details) {
        pieces.push_back(text(detail.label) + QStringLiteral(": ") + text(detail.value));
    }
    return pieces.join(QStringLiteral(" \u00B7 "));
}

std::optional<QString> ProcessRow::sizeText() const {
    // The null test comes first, so the count is read only when present; zero and negative counts
    // give no size.
    if (!item_.reclaimableBytes || *item_.reclaimableBytes < 1) {
        return std::nullopt;
    }
    return text(duruzivoza::ByteCountText::file(*item_.reclaimableBytes));
}

// Callers dereference item_.warning once this returns true, so the test for its presence must
// stay.
bool ProcessRow::showsWarningLine() const { return showsWarning_ && item_.warning; }

double ProcessRow::height(double width) const {
    double total = verticalPadding * 2 + lineHeight;
    if (showsWarningLine()) {
        RowTextBlock warning{text(*item_.warning), Typography::system(RowText::caption), Brand::secondaryLabel()};
        // The 4 is the gap paint() leaves above the warning. Both use the row less its side
        // paddings, so a row of 400 wraps the text at 376.
        total += 4 + RowTextColumn({warning}, 0).height(width - 2 * horizontalPadding);
    }
    return std::ceil(total);
}

void ProcessRow::paint(QPainter& painter, const QRectF& rect) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const bool rightToLeft = painter.layoutDirection() == Qt::RightToLeft;
    const Qt::Alignment leading = Qt::AlignLeft;
    const QRectF line(rect.left() + horizontalPadding, rect.top() + verticalPadding,
                      rect.width() - 2 * horizontalPadding, lineHeight);
    // The side bar: without a share it is always neutral.
    QRectF bar(0, 0, 3, 16);
    bar.moveCenter(QPointF(rightToLeft ? line.right() - 1.5 : line.left() + 1.5, line.center().y()));
    QPainterPath capsule;
    capsule.addRoundedRect(bar, 1.5, 1.5);
    painter.fillPath(capsule, Brand::neutralTint().current());

    double trailing = line.width();
    if (auto size = sizeText()) {
        // The floor of 80 gives rows with short sizes the same room for their titles; the extra 1
        // absorbs rounding in the measured width.
        const double width = std::max(80.0, QFontMetricsF(sizeFont()).horizontalAdvance(*size) + 1);
        painter.setFont(sizeFont());
        painter.setPen(Brand::secondaryLabel().current());
        QRectF box(rightToLeft ? line.left() : line.right() - width, line.top(), width, lineHeight);
        painter.drawText(box, Qt::AlignRight | Qt::AlignVCenter, *size);
        // In a row of 400 the line is 376 wide, so a size box of 80 leaves 376 - 80 - 8 = 288.
        trailing -= width + 8;
    }
    double x = 3 + 12;
    const QFontMetricsF titleMetrics(titleFont());
    const QString title = titleMetrics.elidedText(text(item_.title), Qt::ElideMiddle, std::max(0.0, trailing - x));
    const double titleWidth = titleMetrics.horizontalAdvance(title);
    painter.setFont(titleFont());
    painter.setPen(Brand::label().current());
    // Takes offsets from the leading edge, so x and trailing serve both directions; right-to-left
    // boxes are counted back from the right.
    auto box = [&](double from, double width) {
        return rightToLeft ? QRectF(line.right() - from - width, line.top(), width, lineHeight)
                           : QRectF(line.left() + from, line.top(), width, lineHeight);
    };
    painter.drawText(box(x, titleWidth + 1), leading | Qt::AlignVCenter, title);
    x += titleWidth + 12;
    const QString details = detailsText();
    // With 20 or less left the details are dropped, not squeezed: trailing 288 and x 270 leave 18,
    // so none are drawn.
    if (!details.isEmpty() && trailing - x > 20) {
        const QFontMetricsF metrics(detailsFont());
        painter.setFont(detailsFont());
        painter.setPen(Brand::tertiaryLabel().current());
        painter.drawText(box(x, trailing - x), leading | Qt::AlignVCenter,
                         metrics.elidedText(details, Qt::ElideRight, trailing - x));
    }
    if (showsWarningLine()) {
        RowTextBlock warning{text(*item_.warning), Typography::system(RowText::caption), Brand::secondaryLabel()};
        RowTextColumn({warning}, 0)
            .paint(painter, QRectF(line.left(), line.bottom() + 4, line.width(), rect.bottom() - line.bottom()));
    }
    painter.restore();
}

QString ProcessRow::accessibleText() const {
    QStringList parts{text(item_.title)};
    if (auto size = sizeText()) {
        parts.push_back(*size);
    }
    if (showsWarningLine()) {
        parts.push_back(text(*item_.warning));
    }
    return parts.join(QStringLiteral(", "));
}

} // namespace deruzev
