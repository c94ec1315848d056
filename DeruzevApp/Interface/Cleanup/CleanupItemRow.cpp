#include "Interface/Cleanup/CleanupItemRow.h"

#include "Interface/Design/Components.h"
#include "Interface/Design/Symbols.h"
#include "Removal/RemovalPlanner.h"
#include "Store/Text/QtText.h"
#include "Store/Text/StoreTexts.h"
#include "Support/Localization.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOptionButton>
#include <algorithm>
#include <cmath>

namespace deruzev {

using duruzivoza::L;
using duruzivoza::RiskTier;

namespace {

// The spacing between the blocks of the text column.
constexpr double cleanupItemTextSpacing = 3;

} // namespace

CleanupItemRow::CleanupItemRow(const duruzivoza::CleanupItem& item, bool isSelected, bool isUnlocked,
                               bool isShowingDetail)
    : item_(item), isSelected_(isSelected), isUnlocked_(isUnlocked), isShowingDetail_(isShowingDetail),
      chevronTurn_(isShowingDetail ? 1.0 : 0.0) {
    isExecutable_ = duruzivoza::RemovalPlanner::isRemovable(item_);
    // Why a row that may not be removed is kept (unused for a note).
    actionLabel_ = isExecutable_ ? std::string() : duruzivoza::RemovalPlanner::action(item_, std::nullopt).label();
    if (item_.risk == RiskTier::info || !isExecutable_) {
        canToggle_ = false;
    } else {
        canToggle_ = item_.risk != RiskTier::locked || isUnlocked_;
    }
    // A note keeps its reason to itself; a row found and left alone by a
    // rule says which rule.
    if ((item_.risk != RiskTier::info || item_.showsReason) && !isExecutable_ && item_.unmetPreconditions().empty()) {
        unexecutableReason_ = actionLabel_;
    }
}

bool CleanupItemRow::showsUnlock() const { return item_.risk == RiskTier::locked && !isUnlocked_ && isExecutable_; }

bool CleanupItemRow::showsChevron() const { return item_.warning && !requiresWarning(item_.risk); }

bool CleanupItemRow::showsWarning() const { return item_.warning && (requiresWarning(item_.risk) || isShowingDetail_); }

bool CleanupItemRow::showsSizeColumn() const { return item_.risk != RiskTier::info; }

bool CleanupItemRow::showsOpenLock() const { return item_.risk == RiskTier::locked && isUnlocked_; }

std::optional<CleanupItemRow::Mark> CleanupItemRow::mark() const {
    if (canToggle_) {
        return std::nullopt;
    }
    if (item_.risk == RiskTier::info) {
        return Mark{QStringLiteral("info.circle"), Brand::secondaryLabel(), {}};
    }
    if (!isExecutable_) {
        return Mark{QStringLiteral("minus.circle"), Brand::secondaryLabel(), qtText(actionLabel_)};
    }
    return Mark{QStringLiteral("lock.fill"), Brand::danger(), {}};
}

QString CleanupItemRow::sizeText() const {
    if (!item_.reclaimableBytes) {
        return QStringLiteral("?");
    }
    return qtText(formatted(duruzivoza::EstimateTotal{*item_.reclaimableBytes, item_.isPartialMeasurement}));
}

std::optional<QString> CleanupItemRow::partialText() const {
    if (!item_.isPartialMeasurement) {
        return std::nullopt;
    }
    return localizedText("ui.partial_measurement");
}

std::optional<QString> CleanupItemRow::evidenceText() const {
    if (item_.evidence == duruzivoza::EvidenceLevel::certain) {
        return std::nullopt;
    }
    return qtText(duruzivoza::label(item_.evidence));
}

QStringList CleanupItemRow::preconditionLines() const {
    QStringList lines;
    // Several checks may state the same condition (every edition of a
    // browser must be closed): each statement is said once.
    for (const auto& precondition : item_.unmetPreconditions()) {
        const auto line = qtText(precondition.statement);
        if (!lines.contains(line)) {
            lines.push_back(line);
        }
    }
    return lines;
}

double CleanupItemRow::warningShown() const {
    if (!item_.warning) {
        return 0;
    }
    return requiresWarning(item_.risk) ? 1.0 : std::clamp(chevronTurn_, 0.0, 1.0);
}

RowTextColumn CleanupItemRow::titleColumn() const {
    RowTextBlock title;
    title.text = qtText(item_.title);
    title.font = Typography::system(RowText::body);
    title.colour = Brand::label();
    title.maximumLines = item_.risk == RiskTier::info ? 0 : 2;
    if (showsOpenLock()) {
        title.trailingSymbol = QStringLiteral("lock.open.fill");
        title.trailingSymbolColour = Brand::danger();
    }
    return RowTextColumn({std::move(title)}, cleanupItemTextSpacing);
}

std::optional<RowTextColumn> CleanupItemRow::warningColumn() const {
    if (warningShown() <= 0) {
        return std::nullopt;
    }
    RowTextBlock warning;
    warning.text = qtText(*item_.warning);
    warning.font = Typography::system(RowText::caption);
    warning.colour = requiresWarning(item_.risk) ? Brand::label() : Brand::secondaryLabel();
    return RowTextColumn({std::move(warning)}, cleanupItemTextSpacing);
}

std::optional<RowTextColumn> CleanupItemRow::reasonColumn() const {
    if (!unexecutableReason_) {
        return std::nullopt;
    }
    RowTextBlock reason;
    reason.text = qtText(*unexecutableReason_);
    reason.font = Typography::system(RowText::caption);
    reason.colour = Brand::secondaryLabel();
    reason.symbol = QStringLiteral("minus.circle");
    reason.symbolColour = Brand::secondaryLabel();
    return RowTextColumn({std::move(reason)}, cleanupItemTextSpacing);
}

double CleanupItemRow::warningRoom(double width) const {
    const auto warning = warningColumn();
    return warning ? (cleanupItemTextSpacing + warning->height(width)) * warningShown() : 0;
}

std::vector<RowTextBlock> CleanupItemRow::lowerBlocks() const {
    std::vector<RowTextBlock> blocks;
    for (const auto& line : preconditionLines()) {
        RowTextBlock block;
        block.text = line;
        block.font = Typography::system(RowText::caption);
        block.colour = Brand::attention();
        block.symbol = QStringLiteral("exclamationmark.circle");
        block.symbolColour = Brand::attention();
        blocks.push_back(std::move(block));
    }
    return blocks;
}

std::vector<RowTextBlock> CleanupItemRow::sizeBlocks() const {
    std::vector<RowTextBlock> blocks;
    if (!showsSizeColumn()) {
        return blocks;
    }
    QFont sizeFont = Typography::system(RowText::body);
    blocks.push_back(RowTextBlock(sizeText(), sizeFont, Brand::label(), 1));
    if (auto partial = partialText()) {
        blocks.push_back(RowTextBlock(*partial, Typography::system(RowText::caption2), Brand::tertiaryLabel(), 1));
    }
    if (auto evidence = evidenceText()) {
        blocks.push_back(RowTextBlock(*evidence, Typography::system(RowText::caption2), Brand::tertiaryLabel(), 1));
    }
    return blocks;
}

double CleanupItemRow::sizeColumnWidth() const {
    double widest = 0;
    for (const auto& block : sizeBlocks()) {
        widest = std::max(widest, QFontMetricsF(block.font).horizontalAdvance(block.text) + 1);
    }
    return widest;
}

CleanupItemRow::Geometry CleanupItemRow::geometry(double width) const {
    Geometry g;
    double left = horizontalPadding;
    double right = width - horizontalPadding;
    g.leading = QRectF(left, verticalPadding, leadingControl, leadingControl);
    left += leadingControl + spacing;
    if (showsChevron()) {
        g.chevron = QRectF(right - chevronSize, verticalPadding, chevronSize, chevronSize);
        right -= chevronSize + spacing;
    }
    double sizeHeight = 0;
    if (showsSizeColumn()) {
        const double sizeWidth = sizeColumnWidth();
        sizeHeight = RowTextColumn(sizeBlocks(), 2).height(sizeWidth);
        g.size = QRectF(right - sizeWidth, verticalPadding, sizeWidth, sizeHeight);
        right -= sizeWidth + spacing;
    }
    const double textWidth = std::max(20.0, right - left);
    double upperHeight = titleColumn().height(textWidth) + warningRoom(textWidth);
    if (const auto reason = reasonColumn()) {
        upperHeight += cleanupItemTextSpacing + reason->height(textWidth);
    }
    double y = verticalPadding;
    g.upperText = QRectF(left, y, textWidth, upperHeight);
    y = g.upperText.bottom();
    if (showsUnlock()) {
        const QSizeF button = rowButtonSize(localizedText("ui.locked.unlock"));
        y += 3 + 2;
        g.unlock = QRectF(QPointF(left, y), button);
        y = g.unlock.bottom();
    }
    const auto lower = lowerBlocks();
    if (!lower.empty()) {
        y += cleanupItemTextSpacing;
        g.lowerText = QRectF(left, y, textWidth, RowTextColumn(lower, cleanupItemTextSpacing).height(textWidth));
        y = g.lowerText.bottom();
    }
    const double content = std::max({y - verticalPadding, leadingControl, sizeHeight});
    g.height = std::ceil(content + 2 * verticalPadding);
    return g;
}

double CleanupItemRow::height(double width) const { return geometry(width).height; }

QRectF CleanupItemRow::checkboxRect(double width) const { return canToggle_ ? geometry(width).leading : QRectF(); }
QRectF CleanupItemRow::markRect(double width) const { return canToggle_ ? QRectF() : geometry(width).leading; }

QString CleanupItemRow::helpAt(const QPointF& point, double width) const {
    const Geometry g = geometry(width);
    if (!g.unlock.isNull() && g.unlock.contains(point)) {
        return localizedText("ui.locked.help");
    }
    if (auto shown = mark(); shown && g.leading.contains(point)) {
        return shown->help;
    }
    return {};
}

QRectF CleanupItemRow::unlockRect(double width) const { return geometry(width).unlock; }
QRectF CleanupItemRow::chevronRect(double width) const { return geometry(width).chevron; }

ItemRow::Hit CleanupItemRow::hitTest(const QPointF& point, double width) const {
    const Geometry g = geometry(width);
    if (point.x() < 0 || point.y() < 0 || point.x() > width || point.y() > g.height) {
        return Hit::none;
    }
    if (canToggle_ && g.leading.adjusted(-4, -4, 4, 4).contains(point)) {
        return Hit::checkbox;
    }
    if (!g.unlock.isNull() && g.unlock.contains(point)) {
        return Hit::unlock;
    }
    if (!g.chevron.isNull() && g.chevron.contains(point)) {
        return Hit::chevron;
    }
    return Hit::body;
}

void CleanupItemRow::paint(QPainter& painter, const QRectF& rect) const {
    const Geometry g = geometry(rect.width());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const bool rightToLeft = painter.layoutDirection() == Qt::RightToLeft;
    // Row geometry is worked out left to right; a right-to-left row mirrors it.
    auto place = [&](const QRectF& local) { return placedInRow(local, rect, rightToLeft); };
    if (isSelected_) {
        QPainterPath background;
        background.addRoundedRect(rect, 8, 8);
        painter.fillPath(background, Brand::accentSelected().current());
    }
    if (canToggle_) {
        QStyleOptionButton option;
        option.rect = place(g.leading).toRect();
        option.state = QStyle::State_Enabled | (isSelected_ ? QStyle::State_On : QStyle::State_Off);
        QApplication::style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, &painter);
    } else if (auto shown = mark()) {
        Symbols::paint(painter, place(g.leading), shown->symbol, shown->colour.current());
    }
    const QRectF upper = place(g.upperText);
    const RowTextColumn title = titleColumn();
    title.paint(painter, upper);
    double below = upper.top() + title.height(upper.width());
    if (const auto warning = warningColumn()) {
        const double room = warningRoom(upper.width());
        const double shown = warningShown();
        painter.save();
        if (shown < 1) {
            // Unfolding: the part that fits so far, fading in.
            painter.setClipRect(QRectF(upper.left(), below, upper.width(), room), Qt::IntersectClip);
            painter.setOpacity(painter.opacity() * shown);
        }
        warning->paint(painter,
                       QRectF(upper.left(), below + cleanupItemTextSpacing, upper.width(), upper.bottom() - below));
        painter.restore();
        below += room;
    }
    if (const auto reason = reasonColumn()) {
        reason->paint(painter,
                      QRectF(upper.left(), below + cleanupItemTextSpacing, upper.width(), upper.bottom() - below));
    }
    if (!g.unlock.isNull()) {
        paintRowButton(painter, place(g.unlock), localizedText("ui.locked.unlock"), QStringLiteral("lock.open"),
                       Brand::danger());
    }
    if (!g.lowerText.isNull()) {
        RowTextColumn(lowerBlocks(), cleanupItemTextSpacing).paint(painter, place(g.lowerText));
    }
    if (!g.size.isNull()) {
        // The size column is aligned to its trailing edge.
        const QRectF sizeRect = place(g.size);
        double y = sizeRect.top();
        for (const auto& block : sizeBlocks()) {
            const QFontMetricsF metrics(block.font);
            painter.setFont(block.font);
            painter.setPen(block.colour.current());
            painter.drawText(QRectF(sizeRect.left(), y, sizeRect.width(), metrics.lineSpacing()),
                             Qt::AlignRight | Qt::AlignVCenter, block.text);
            y += metrics.lineSpacing() + 2;
        }
    }
    if (!g.chevron.isNull()) {
        const QRectF chevron = place(g.chevron);
        painter.translate(chevron.center());
        painter.rotate((rightToLeft ? -90 : 90) * chevronTurn_);
        const double size = 10;
        Symbols::paint(painter, QRectF(-size / 2, -size / 2, size, size), QStringLiteral("chevron.down"),
                       Brand::secondaryLabel().current());
    }
    painter.restore();
}

QString CleanupItemRow::accessibleText() const {
    QStringList parts{qtText(item_.title)};
    if (showsSizeColumn()) {
        parts.push_back(sizeText());
    }
    if (canToggle_) {
        parts.push_back(localizedText(isSelected_ ? "ui.row.state.selected" : "ui.row.state.not_selected"));
    } else if (item_.risk == RiskTier::locked && isExecutable_) {
        parts.push_back(localizedText("ui.row.state.locked"));
    }
    if (unexecutableReason_) {
        parts.push_back(qtText(*unexecutableReason_));
    }
    for (const auto& line : preconditionLines()) {
        parts.push_back(line);
    }
    return parts.join(QStringLiteral(", "));
}

} // namespace deruzev
