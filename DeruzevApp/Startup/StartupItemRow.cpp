#include "Startup/StartupItemRow.h"

#include "Components.h"
#include "Support/Localization.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace deruzev {

using duruzivoza::L;
using duruzivoza::RiskTier;

namespace {

QString text(const std::string& value) { return QString::fromStdString(value); }

} // namespace

StartupItemRow::StartupItemRow(const duruzivoza::CleanupItem& item, bool isUnlocked)
    : item_(item), isUnlocked_(isUnlocked) {}

bool StartupItemRow::showsUnlock() const {
    return item_.risk == RiskTier::locked && !isUnlocked_ &&
           item_.method.kind() == duruzivoza::RemovalMethod::Kind::startupSwitch;
}

std::optional<QString> StartupItemRow::markSymbol() const {
    if (item_.risk == RiskTier::info) {
        return QStringLiteral("info.circle");
    }
    if (item_.risk == RiskTier::locked) {
        return isUnlocked_ ? QStringLiteral("lock.open.fill") : QStringLiteral("lock.fill");
    }
    return std::nullopt;
}

std::optional<QString> StartupItemRow::displayedState() const {
    if (item_.risk != RiskTier::info) {
        return std::nullopt;
    }
    for (const auto& detail : item_.details) {
        if (detail.id == "state") {
            return text(detail.value);
        }
    }
    return std::nullopt;
}

std::optional<QString> StartupItemRow::reason() const {
    if (auto reason = item_.method.notRemovableReason()) {
        return text(*reason);
    }
    return std::nullopt;
}

std::vector<RowTextBlock> StartupItemRow::blocks() const {
    std::vector<RowTextBlock> blocks;
    RowTextBlock title{text(item_.title), Typography::system(RowText::callout, QFont::Medium), Brand::label()};
    title.maximumLines = 2;
    if (auto mark = markSymbol()) {
        title.symbol = *mark;
        title.symbolColour = item_.risk == RiskTier::info ? Brand::tertiaryLabel() : Brand::danger();
    }
    blocks.push_back(std::move(title));
    if (item_.warning) {
        const bool strong = item_.risk == RiskTier::off || item_.risk == RiskTier::locked;
        blocks.push_back(RowTextBlock{text(*item_.warning), Typography::system(RowText::caption),
                                      strong ? Brand::label() : Brand::secondaryLabel()});
    }
    if (auto why = reason()) {
        RowTextBlock block{*why, Typography::system(RowText::caption), Brand::secondaryLabel()};
        block.symbol = QStringLiteral("minus.circle");
        block.symbolColour = Brand::secondaryLabel();
        blocks.push_back(std::move(block));
    }
    return blocks;
}

StartupItemRow::Geometry StartupItemRow::geometry(double width) const {
    Geometry g;
    double right = width - horizontalPadding;
    if (auto state = displayedState()) {
        const double stateWidth = QFontMetricsF(Typography::system(RowText::caption)).horizontalAdvance(*state) + 1;
        g.trailing = QRectF(right - stateWidth, verticalPadding, stateWidth, 16);
        right -= stateWidth + 12;
    }
    const double textWidth = std::max(20.0, right - horizontalPadding);
    g.text = QRectF(horizontalPadding, verticalPadding, textWidth, RowTextColumn(blocks(), 5).height(textWidth));
    double bottom = g.text.bottom();
    if (showsUnlock()) {
        g.unlock = QRectF(QPointF(horizontalPadding, bottom + 5 + 2), rowButtonSize(text(L("ui.locked.unlock"))));
        bottom = g.unlock.bottom();
    }
    g.height = std::ceil(bottom + verticalPadding);
    return g;
}

double StartupItemRow::height(double width) const { return geometry(width).height; }
QRectF StartupItemRow::unlockRect(double width) const { return geometry(width).unlock; }

QString StartupItemRow::helpAt(const QPointF& point, double width) const {
    const QRectF unlock = unlockRect(width);
    return !unlock.isNull() && unlock.contains(point) ? text(L("ui.locked.help")) : QString();
}

ItemRow::Hit StartupItemRow::hitTest(const QPointF& point, double width) const {
    const Geometry g = geometry(width);
    if (!g.unlock.isNull() && g.unlock.contains(point)) {
        return Hit::unlock;
    }
    return ItemRow::hitTest(point, width);
}

void StartupItemRow::paint(QPainter& painter, const QRectF& rect) const {
    const Geometry g = geometry(rect.width());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const bool rightToLeft = painter.layoutDirection() == Qt::RightToLeft;
    auto place = [&](const QRectF& local) { return placedInRow(local, rect, rightToLeft); };
    RowTextColumn(blocks(), 5).paint(painter, place(g.text));
    if (!g.unlock.isNull()) {
        paintRowButton(painter, place(g.unlock), text(L("ui.locked.unlock")), QStringLiteral("lock.open"),
                       Brand::danger());
    }
    if (auto state = displayedState()) {
        painter.setFont(Typography::system(RowText::caption));
        painter.setPen(Brand::secondaryLabel().current());
        painter.drawText(place(g.trailing), Qt::AlignCenter, *state);
    }
    painter.restore();
}

QString StartupItemRow::accessibleText() const {
    QStringList parts{text(item_.title)};
    if (item_.risk == RiskTier::locked) {
        parts.push_back(text(L(isUnlocked_ ? "ui.row.state.unlocked" : "ui.row.state.locked")));
    }
    if (auto state = displayedState()) {
        parts.push_back(*state);
    }
    if (auto why = reason()) {
        parts.push_back(*why);
    }
    return parts.join(QStringLiteral(", "));
}

} // namespace deruzev
