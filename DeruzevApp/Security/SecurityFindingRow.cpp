/*
 * Turns one finding into a column of text blocks that measuring and painting both build anew from
 * the stored item, so the height a list reserves matches what is drawn. The limitation passes
 * through a single check, which keeps the drawn row and the accessible text in agreement on
 * whether it is stated.
 */
#include "Security/SecurityFindingRow.h"

#include "Cleanup/GroupSymbol.h"
#include "Components.h"

#include <QPainter>
#include <cmath>

namespace deruzev {
namespace {

QString text(const std::string& value) { return QString::fromStdString(value); }

} // namespace

SecurityFindingRow::SecurityFindingRow(const duruzivoza::CleanupItem& item, bool showsLimitation)
    : item_(item), showsLimitation_(showsLimitation) {}

// Empty in two cases: the list states the reason itself, or the item gives none.
std::optional<QString> SecurityFindingRow::limitationText() const {
    if (!showsLimitation_) {
        return std::nullopt;
    }
    if (auto reason = item_.method.notRemovableReason()) {
        return text(*reason);
    }
    return std::nullopt;
}

std::vector<RowTextBlock> SecurityFindingRow::blocks() const {
    std::vector<RowTextBlock> blocks;
    RowTextBlock title{text(item_.title), Typography::system(RowText::callout, QFont::Medium), Brand::label()};
    title.maximumLines = 2;
    title.symbol = QString::fromStdString(GroupSymbol::name(item_.groupID.value_or(std::string())));
    title.symbolColour = Brand::secondaryLabel();
    blocks.push_back(std::move(title));
    if (item_.warning) {
        blocks.push_back(
            RowTextBlock{text(*item_.warning), Typography::system(RowText::caption), Brand::secondaryLabel()});
    }
    if (auto limitation = limitationText()) {
        RowTextBlock block{*limitation, Typography::system(RowText::caption), Brand::secondaryLabel()};
        block.symbol = QStringLiteral("minus.circle");
        block.symbolColour = Brand::secondaryLabel();
        blocks.push_back(std::move(block));
    }
    return blocks;
}

// The text gets the width less both side paddings, but at least 20: a width of 300 leaves 276,
// while 40 would leave 16 and is raised to 20. The spacing of 5 must stay the same as in paint(),
// or the reserved height no longer fits the drawn text.
double SecurityFindingRow::height(double width) const {
    return std::ceil(RowTextColumn(blocks(), 5).height(std::max(20.0, width - 2 * horizontalPadding)) +
                     2 * verticalPadding);
}

void SecurityFindingRow::paint(QPainter& painter, const QRectF& rect) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    RowTextColumn(blocks(), 5)
        .paint(painter, rect.adjusted(horizontalPadding, verticalPadding, -horizontalPadding, -verticalPadding));
    painter.restore();
}

QString SecurityFindingRow::accessibleText() const {
    QStringList parts{text(item_.title)};
    if (item_.warning) {
        parts.push_back(text(*item_.warning));
    }
    if (auto limitation = limitationText()) {
        parts.push_back(*limitation);
    }
    return parts.join(QStringLiteral(", "));
}

} // namespace deruzev
