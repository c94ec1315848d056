/*
 * Turns disk counts into three lines of text and draws them with coloured dots, wrapping to the
 * widget's width. rows() fixes the order, and dotColour() picks colours by the same index, so the
 * two must change together. Measuring and painting both go through wrapped() with the same font,
 * text width and row gap, which keeps the reported height equal to what is drawn. An unstated row
 * is skipped when drawing but still takes its full height, so the lines below don't jump when its
 * state changes.
 */
#include "Overview/RingLegend.h"

#include "Components.h"
#include "DesignTokens.h"
#include "Support/ByteCountText.h"
#include "Support/Localization.h"

#include <QAccessible>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

namespace deruzev {
namespace {

QFont legendFont() { return Typography::monospaced(10.5); }
constexpr double dotSize = 6;
constexpr double dotGap = 6;
constexpr double rowGap = 3;

QString bytes(std::int64_t count) {
    return QString::fromStdString(duruzivoza::ByteCountText::file(count, duruzivoza::ByteCountText::Zero::digits));
}

// The index is the position in rows(): free space gets the track's colour, used space the arc's,
// and the third row the accent.
const AppearanceColor& dotColour(std::size_t row) {
    switch (row) {
    case 0:
        return Brand::trackFill();
    case 1:
        return Brand::measuredArc();
    default:
        return Brand::accent();
    }
}

// The lines a row's text takes at `width`.
std::vector<QString> wrapped(const QString& text, double width) {
    std::vector<QString> lines;
    QTextLayout layout(text, legendFont());
    QTextOption option;
    // Breaks at word boundaries where possible, and inside a word that is wider than the line by
    // itself.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width can be zero or negative when the widget is narrower than the dot and its gap;
        // the floor of 1 keeps the layout valid.
        line.setLineWidth(std::max(1.0, width));
        lines.push_back(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    // Empty text still counts as one line, so its row keeps a height.
    if (lines.empty()) {
        lines.emplace_back();
    }
    return lines;
}

} // namespace

std::vector<RingLegend::Row> RingLegend::rows(std::optional<std::int64_t> usedBytes,
                                              std::optional<std::int64_t> totalBytes, bool isScanning) {
    const std::int64_t used = std::max<std::int64_t>(0, usedBytes.value_or(0));
    const std::int64_t total = std::max<std::int64_t>(0, totalBytes.value_or(0));
    const bool known = usedBytes.has_value() && totalBytes.has_value();
    // Free space is never negative, even when more is in use than the volume holds.
    const std::int64_t free = std::max<std::int64_t>(0, total - used);
    // The total is tested first to avoid dividing by zero, and the ratio is capped at 1. With 125
    // used of 500 this gives 25; with 600 used of 500 it gives 100.
    const long long percent =
        total > 0 ? std::llround(std::min(1.0, static_cast<double>(used) / static_cast<double>(total)) * 100) : 0;
    const auto text = [](const std::string& value) { return QString::fromStdString(value); };
    return {
        Row{text(duruzivoza::L("ui.free_of_total", bytes(free).toStdString(), bytes(total).toStdString())), known},
        Row{text(duruzivoza::L("ring.used_bytes", bytes(used).toStdString())), known},
        Row{text(duruzivoza::L("ring.tessel_at", percent)), known && !isScanning},
    };
}

RingLegend::RingLegend(std::vector<Row> rows, QWidget* parent) : QWidget(parent) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setRows(std::move(rows));
}

void RingLegend::setRows(std::vector<Row> rows) {
    // Equal rows return early, so repeated updates with the same values cost no layout or repaint.
    if (rows == rows_) {
        return;
    }
    rows_ = std::move(rows);
    QStringList stated;
    for (const auto& row : rows_) {
        // Screen readers get only the rows that are drawn.
        if (row.isStated) {
            stated << row.text;
        }
    }
    setAccessibleName(stated.join(QStringLiteral("; ")));
    // New text may wrap to another number of lines, so the parent layout must ask for the height
    // again.
    updateGeometry();
    update();
}

int RingLegend::heightForWidth(int width) const {
    const QFontMetricsF metrics(legendFont());
    double height = 0;
    for (const auto& row : rows_) {
        const auto lines = wrapped(row.text, width - dotSize - dotGap);
        // Every row adds a gap and the last one is taken off at the end. Rows of one and two lines
        // at a line height of 14 give 17 + 31 - 3 = 45; with no rows the result is 0.
        height += static_cast<double>(lines.size()) * metrics.height() + rowGap;
    }
    return static_cast<int>(std::ceil(std::max(0.0, height - rowGap)));
}

QSize RingLegend::sizeHint() const {
    const int width = std::max(120, this->width());
    return {width, heightForWidth(width)};
}

QSize RingLegend::minimumSizeHint() const { return {60, heightForWidth(std::max(60, width()))}; }

void RingLegend::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(legendFont());
    const QFontMetricsF metrics(legendFont());
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    const double textWidth = width() - dotSize - dotGap;
    double y = 0;
    for (std::size_t index = 0; index < rows_.size(); ++index) {
        const auto& row = rows_[index];
        const auto lines = wrapped(row.text, textWidth);
        if (row.isStated) {
            const double dotX = rightToLeft ? width() - dotSize : 0;
            painter.setPen(Qt::NoPen);
            painter.setBrush(dotColour(index).current());
            // The dot is centred on the row's first line, not on the whole wrapped block.
            painter.drawEllipse(QRectF(dotX, y + (metrics.height() - dotSize) / 2, dotSize, dotSize));
            painter.setPen(Brand::secondaryLabel().current());
            double lineY = y;
            for (const auto& line : lines) {
                const QRectF box(rightToLeft ? 0 : dotSize + dotGap, lineY, textWidth, metrics.height());
                painter.drawText(box, (rightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter, line);
                lineY += metrics.height();
            }
        }
        y += static_cast<double>(lines.size()) * metrics.height() + rowGap;
    }
}

} // namespace deruzev
