#include "Interface/Readings/RingLegend.h"

#include "Interface/Design/Components.h"
#include "Interface/Design/DesignTokens.h"
#include "Support/ByteCountText.h"
#include "Support/Localization.h"

#include <QAccessible>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

namespace deruzev {
namespace {

QFont legendFont() { return Typography::system(10); }

QString legendBytes(std::int64_t count) {
    return QString::fromStdString(duruzivoza::ByteCountText::file(count, duruzivoza::ByteCountText::Zero::digits));
}

const AppearanceColor& legendSwatchColour(RingLegend::Layer layer) {
    switch (layer) {
    case RingLegend::Layer::free:
        return Brand::trackFill();
    case RingLegend::Layer::used:
        return Brand::measuredArc();
    case RingLegend::Layer::tessel:
        return Brand::accent();
    }
    return Brand::accent();
}

// The lines a row's text takes at `width`.
std::vector<QString> legendWrapped(const QString& text, double width) {
    std::vector<QString> lines;
    QTextLayout layout(text, legendFont());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max(1.0, width));
        lines.push_back(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    if (lines.empty()) {
        lines.emplace_back();
    }
    return lines;
}

// A row is as tall as its lines, and never shorter than its swatch sits.
double legendRowHeight(const QString& text, double textWidth) {
    const QFontMetricsF metrics(legendFont());
    return static_cast<double>(legendWrapped(text, textWidth).size()) * metrics.height();
}

} // namespace

int RingLegend::fillPercentage(std::int64_t used, std::int64_t total) {
    if (total < 1) {
        return 0;
    }
    const double share = std::min(static_cast<double>(used) / static_cast<double>(total), 1.0);
    return static_cast<int>(std::lround(share * 100));
}

QRectF RingLegend::swatchRect(Layer layer, double leading, double baseline) {
    const double width = layer == Layer::tessel ? swatchHeight : swatchFrame;
    const double middle = baseline - baselineBelowSwatch;
    return {leading, middle - swatchHeight / 2, width, swatchHeight};
}

std::vector<RingLegend::Row> RingLegend::rows(std::optional<std::int64_t> usedBytes,
                                              std::optional<std::int64_t> totalBytes, bool isScanning) {
    const std::int64_t used = std::max<std::int64_t>(0, usedBytes.value_or(0));
    const std::int64_t total = std::max<std::int64_t>(0, totalBytes.value_or(0));
    const bool known = usedBytes.has_value() && totalBytes.has_value();
    // Free space is never negative, even when more is in use than the volume
    // holds (the ring's centre says 0 free then too).
    const std::int64_t free = std::max<std::int64_t>(0, total - used);
    const auto text = [](const std::string& value) { return QString::fromStdString(value); };
    return {
        Row{Layer::free,
            text(duruzivoza::L("ui.free_of_total", legendBytes(free).toStdString(), legendBytes(total).toStdString())),
            known},
        Row{Layer::used, text(duruzivoza::L("ring.used_bytes", legendBytes(used).toStdString())), known},
        Row{Layer::tessel, text(duruzivoza::L("ring.tessel_at", fillPercentage(used, total))), known && !isScanning},
    };
}

RingLegend::RingLegend(std::vector<Row> rows, QWidget* parent) : QWidget(parent) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setRows(std::move(rows));
}

void RingLegend::setRows(std::vector<Row> rows) {
    if (rows == rows_) {
        return;
    }
    rows_ = std::move(rows);
    // Only stated rows are read out; the others are not there for a reader.
    QStringList stated;
    for (const auto& row : rows_) {
        if (row.isStated) {
            stated << row.text;
        }
    }
    setAccessibleName(stated.join(QStringLiteral("; ")));
    updateGeometry();
    update();
}

double RingLegend::rowTop(std::size_t index) const {
    const double textWidth = width() - textLeading();
    double y = 0;
    for (std::size_t i = 0; i < index && i < rows_.size(); ++i) {
        y += legendRowHeight(rows_[i].text, textWidth) + rowSpacing;
    }
    return y;
}

int RingLegend::heightForWidth(int width) const {
    double height = 0;
    for (const auto& row : rows_) {
        height += legendRowHeight(row.text, width - textLeading()) + rowSpacing;
    }
    return static_cast<int>(std::ceil(std::max(0.0, height - rowSpacing)));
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
    const double textWidth = width() - textLeading();
    const auto placed = [&](const QRectF& box) {
        return rightToLeft ? QRectF(width() - box.right(), box.y(), box.width(), box.height()) : box;
    };
    double y = 0;
    for (const auto& row : rows_) {
        const auto lines = legendWrapped(row.text, textWidth);
        // A row that is not stated keeps its place and draws nothing.
        if (row.isStated) {
            const QRectF swatch = swatchRect(row.id, 0, y + metrics.ascent());
            painter.setPen(Qt::NoPen);
            painter.setBrush(legendSwatchColour(row.id).current());
            painter.drawRoundedRect(placed(swatch), swatchHeight / 2, swatchHeight / 2);
            painter.setPen(Brand::secondaryLabel().current());
            double lineY = y;
            for (const auto& line : lines) {
                const QRectF box = placed(QRectF(textLeading(), lineY, textWidth, metrics.height()));
                painter.drawText(box, (rightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop, line);
                lineY += metrics.height();
            }
        }
        y += static_cast<double>(lines.size()) * metrics.height() + rowSpacing;
    }
}

} // namespace deruzev

#include "moc_RingLegend.cpp"
