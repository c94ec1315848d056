#include "Interface/Rows/ProcessRow.h"

#include "Interface/Design/Components.h"
#include "Store/Text/QtText.h"
#include "Support/ByteCountText.h"
#include "Support/Localization.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace deruzev {
namespace {

QFont processTitleFont() { return Typography::system(13, QFont::DemiBold); }
QFont processDetailsFont() { return Typography::monospaced(11); }
QFont processSizeFont() { return Typography::monospaced(12); }
constexpr double processLineHeight = 20;
constexpr double processVerticalPadding = 2;
constexpr double processRowSpacing = 12;

} // namespace

const AppearanceColor& shareTint(std::optional<double> share) {
    if (!share) {
        return Brand::neutralTint();
    }
    if (*share > 0.5) {
        return Brand::accent();
    }
    if (*share > 0.25) {
        return Brand::labelAmber();
    }
    return Brand::neutralTint();
}

ProcessRow::ProcessRow(const duruzivoza::CleanupItem& item, bool showsWarning, std::optional<double> share)
    : ProcessRow(item, showsWarning, share, Ending()) {}

ProcessRow::ProcessRow(const duruzivoza::CleanupItem& item, bool showsWarning, std::optional<double> share,
                       Ending ending)
    : item_(item), showsWarning_(showsWarning), share_(share), ending_(ending) {}

QString ProcessRow::detailsText() const {
    QStringList pieces;
    for (const auto& detail : item_.details) {
        pieces.push_back(qtText(detail.label) + QStringLiteral(": ") + qtText(detail.value));
    }
    return pieces.join(QStringLiteral(" \u00B7 "));
}

std::optional<QString> ProcessRow::sizeText() const {
    if (!item_.reclaimableBytes || *item_.reclaimableBytes < 1) {
        return std::nullopt;
    }
    return qtText(duruzivoza::ByteCountText::file(*item_.reclaimableBytes));
}

bool ProcessRow::showsWarningLine() const { return showsWarning_ && item_.warning; }

QString ProcessRow::endChipText() const {
    return localizedText(ending_.isArmed ? "process.end.confirm" : "process.end");
}

QRectF ProcessRow::endChipRect(double width) const {
    // As wide as its wider face, so that arming moves nothing else.
    const QSizeF chip =
        MonoChip::size(localizedText("process.end")).expandedTo(MonoChip::size(localizedText("process.end.confirm")));
    const double top = processVerticalPadding + (processLineHeight - chip.height()) / 2;
    return {width - horizontalPadding - chip.width(), top, chip.width(), chip.height()};
}

double ProcessRow::height(double width) const {
    double total = processVerticalPadding * 2 + processLineHeight;
    if (showsWarningLine()) {
        RowTextBlock warning{qtText(*item_.warning), Typography::system(RowText::caption), Brand::secondaryLabel()};
        total += 4 + RowTextColumn({warning}, 0).height(width - 2 * horizontalPadding);
    }
    return std::ceil(total);
}

void ProcessRow::paint(QPainter& painter, const QRectF& rect) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const bool rightToLeft = painter.layoutDirection() == Qt::RightToLeft;
    const QRectF line(rect.left() + horizontalPadding, rect.top() + processVerticalPadding,
                      rect.width() - 2 * horizontalPadding, processLineHeight);
    // A part worked out from the line's leading edge, mirrored right to left.
    auto box = [&](double from, double width) {
        return rightToLeft ? QRectF(line.right() - from - width, line.top(), width, processLineHeight)
                           : QRectF(line.left() + from, line.top(), width, processLineHeight);
    };
    QRectF bar = box(0, 3);
    bar.setTop(line.center().y() - 8);
    bar.setHeight(16);
    QPainterPath capsule;
    capsule.addRoundedRect(bar, 1.5, 1.5);
    painter.fillPath(capsule, tint().current());

    // Trailing parts, from the end inwards: the End chip, the size, the meter.
    double trailing = line.width();
    const QRectF chipLocal = endChipRect(rect.width());
    {
        QRectF chip = box(chipLocal.left() - horizontalPadding, chipLocal.width());
        chip.setTop(rect.top() + chipLocal.top());
        chip.setHeight(chipLocal.height());
        painter.save();
        if (!isEndEnabled()) {
            painter.setOpacity(0.45);
        }
        MonoChip::paint(painter, chip, endChipText(),
                        ending_.isArmed ? std::optional<AppearanceColor>(Brand::danger()) : std::nullopt);
        painter.restore();
        trailing -= chipLocal.width() + processRowSpacing;
    }
    if (auto size = sizeText()) {
        const double width = std::max(80.0, QFontMetricsF(processSizeFont()).horizontalAdvance(*size) + 1);
        painter.setFont(processSizeFont());
        painter.setPen(Brand::secondaryLabel().current());
        painter.drawText(box(trailing - width, width), Qt::AlignRight | Qt::AlignVCenter, *size);
        trailing -= width + processRowSpacing;
    }
    if (share_) {
        QRectF track = box(trailing - meterWidth, meterWidth);
        track.setTop(line.center().y() - 2);
        track.setHeight(4);
        Meter::paint(painter, track, *share_, tint(), painter.layoutDirection());
        trailing -= meterWidth + processRowSpacing;
    }
    double x = 3 + processRowSpacing;
    const QFontMetricsF titleMetrics(processTitleFont());
    const QString title = titleMetrics.elidedText(qtText(item_.title), Qt::ElideMiddle, std::max(0.0, trailing - x));
    const double titleWidth = titleMetrics.horizontalAdvance(title);
    painter.setFont(processTitleFont());
    painter.setPen(Brand::label().current());
    painter.drawText(box(x, titleWidth + 1), Qt::AlignLeft | Qt::AlignVCenter, title);
    x += titleWidth + processRowSpacing;
    const QString details = detailsText();
    if (!details.isEmpty() && trailing - x > 20) {
        const QFontMetricsF metrics(processDetailsFont());
        painter.setFont(processDetailsFont());
        painter.setPen(Brand::tertiaryLabel().current());
        painter.drawText(box(x, trailing - x), Qt::AlignLeft | Qt::AlignVCenter,
                         metrics.elidedText(details, Qt::ElideRight, trailing - x));
    }
    if (showsWarningLine()) {
        RowTextBlock warning{qtText(*item_.warning), Typography::system(RowText::caption), Brand::secondaryLabel()};
        RowTextColumn({warning}, 0)
            .paint(painter, QRectF(line.left(), line.bottom() + 4, line.width(), rect.bottom() - line.bottom()));
    }
    painter.restore();
}

ItemRow::Hit ProcessRow::hitTest(const QPointF& point, double width) const {
    if (endChipRect(width).adjusted(-4, -4, 4, 4).contains(point)) {
        return Hit::end;
    }
    return ItemRow::hitTest(point, width);
}

QString ProcessRow::accessibleText() const {
    QStringList parts{qtText(item_.title)};
    if (auto size = sizeText()) {
        parts.push_back(*size);
    }
    if (showsWarningLine()) {
        parts.push_back(qtText(*item_.warning));
    }
    parts.push_back(endChipText());
    return parts.join(QStringLiteral(", "));
}

} // namespace deruzev
