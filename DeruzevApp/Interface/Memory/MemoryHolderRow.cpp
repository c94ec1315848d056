#include "Interface/Memory/MemoryHolderRow.h"

#include "Interface/Design/AppIcon.h"
#include "Interface/Design/Components.h"
#include "Interface/Design/DisplayPath.h"
#include "Interface/Design/Spacing.h"
#include "Interface/Rows/ProcessRow.h"
#include "Store/Text/QtText.h"
#include "Store/Watch/MachineNotice.h"
#include "Support/ByteCountText.h"
#include "Support/Localization.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace deruzev {
namespace {

QFont holderNameFont() { return Typography::system(13, QFont::DemiBold); }
QFont holderCountFont() { return Typography::monospaced(11); }
QFont holderSessionFont() { return Typography::system(11, QFont::Medium); }
QFont holderFootprintFont() { return Typography::monospaced(12); }
constexpr double holderRowPadding = 7 + 2;
constexpr double holderLineHeight = 20;

} // namespace

MemoryHolderRow::MemoryHolderRow(const duruzivoza::MemoryHolder& holder, double share)
    : MemoryHolderRow(holder, share, State()) {}

MemoryHolderRow::MemoryHolderRow(const duruzivoza::MemoryHolder& holder, double share, State state)
    : holder_(holder), share_(share), state_(std::move(state)) {}

const AppearanceColor& MemoryHolderRow::tint() const { return shareTint(share_); }

std::optional<QString> MemoryHolderRow::countText() const {
    if (holder_.processes.size() < 2) {
        return std::nullopt;
    }
    return qtText(duruzivoza::L("memory.holder.count", static_cast<std::int64_t>(holder_.processes.size())));
}

std::optional<QString> MemoryHolderRow::sessionText() const {
    const auto tag = MachineNotices::sessionTag(holder_);
    return tag ? std::optional<QString>(qtText(*tag)) : std::nullopt;
}

std::optional<QString> MemoryHolderRow::consequenceText() const {
    const auto consequence = MachineNotices::sessionConsequence(holder_);
    return consequence ? std::optional<QString>(qtText(*consequence)) : std::nullopt;
}

QString MemoryHolderRow::footprintText() const {
    return qtText(duruzivoza::ByteCountText::numericFile(holder_.footprintBytes()));
}

std::vector<MemoryHolderRow::Control> MemoryHolderRow::controls() const {
    if (!holder_.canEnd()) {
        return {};
    }
    if (holder_.bundlePath) {
        return {Control::restart, Control::quit};
    }
    return {Control::end};
}

bool MemoryHolderRow::isArmed(Control control) const {
    return std::find(state_.armed.begin(), state_.armed.end(), control) != state_.armed.end();
}

QString MemoryHolderRow::controlText(Control control) const {
    const bool armed = isArmed(control);
    switch (control) {
    case Control::restart:
        return localizedText(armed ? "memory.holder.restart.confirm" : "memory.holder.restart");
    case Control::quit:
        // Where none of its windows can be asked, quitting ends it.
        if (!holder_.windowsCanBeAsked) {
            return localizedText(armed ? "process.end.confirm" : "process.end");
        }
        return localizedText(armed ? "memory.holder.quit.confirm" : "memory.holder.quit.label");
    case Control::end:
        return localizedText(armed ? "process.end.confirm" : "process.end");
    }
    return {};
}

QString MemoryHolderRow::armedText(Control control) const {
    switch (control) {
    case Control::restart:
        return localizedText("memory.holder.restart.confirm");
    case Control::quit:
        return localizedText(holder_.windowsCanBeAsked ? "memory.holder.quit.confirm" : "process.end.confirm");
    case Control::end:
        return localizedText("process.end.confirm");
    }
    return {};
}

QString MemoryHolderRow::helpText(Control control) const {
    switch (control) {
    case Control::restart:
        return qtText(duruzivoza::L(
            holder_.windowsCanBeAsked ? "memory.holder.restart.help" : "memory.holder.restart.end.help", holder_.name));
    case Control::quit:
        return qtText(
            duruzivoza::L(holder_.windowsCanBeAsked ? "memory.holder.quit" : "memory.holder.end.help", holder_.name));
    case Control::end:
        return qtText(duruzivoza::L("menu.memory.end", holder_.name));
    }
    return {};
}

QRectF MemoryHolderRow::controlRect(Control control, double width) const {
    const auto shown = controls();
    double right = width;
    for (auto it = shown.rbegin(); it != shown.rend(); ++it) {
        // As wide as its wider face, so that arming moves nothing else.
        const QSizeF size = MonoChip::size(controlText(*it)).expandedTo(MonoChip::size(armedText(*it)));
        const QRectF rect(right - size.width(), holderRowPadding + (holderLineHeight - size.height()) / 2, size.width(),
                          size.height());
        if (*it == control) {
            return rect;
        }
        right -= size.width() + Spacing::extraSmall;
    }
    return {};
}

std::optional<MemoryHolderRow::Control> MemoryHolderRow::controlAt(const QPointF& point, double width) const {
    for (const auto control : controls()) {
        if (controlRect(control, width).adjusted(-3, -4, 3, 4).contains(point)) {
            return control;
        }
    }
    return std::nullopt;
}

double MemoryHolderRow::controlsWidth() const {
    const auto shown = controls();
    return shown.empty() ? 0 : -controlRect(shown.front(), 0).left();
}

QRectF MemoryHolderRow::footprintRect(double width) const {
    const double column = std::max(controlsWidth(), state_.controlColumn);
    const double right = column > 0 ? width - column - Spacing::large : width;
    const double footprintWidth =
        std::max(80.0, QFontMetricsF(holderFootprintFont()).horizontalAdvance(footprintText()) + 1);
    return {right - footprintWidth, holderRowPadding, footprintWidth, holderLineHeight};
}

QRectF MemoryHolderRow::meterRect(double width) const { return meterBeside(footprintRect(width)); }

QRectF MemoryHolderRow::meterBeside(const QRectF& footprint) {
    const double right = footprint.left() - Spacing::large;
    return {right - meterWidth, holderRowPadding + (holderLineHeight - 4) / 2, meterWidth, 4};
}

void MemoryHolderRow::paint(QPainter& painter, const QRectF& rect) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const bool rightToLeft = painter.layoutDirection() == Qt::RightToLeft;
    const double top = rect.top() + holderRowPadding;
    auto box = [&](double from, double width, double height = holderLineHeight) {
        const double y = top + (holderLineHeight - height) / 2;
        return rightToLeft ? QRectF(rect.right() - from - width, y, width, height)
                           : QRectF(rect.left() + from, y, width, height);
    };
    QPainterPath bar;
    bar.addRoundedRect(box(0, 3, 16), 1.5, 1.5);
    painter.fillPath(bar, tint().current());

    const auto shown = controls();
    if (!shown.empty()) {
        painter.save();
        if (!isEnabled()) {
            painter.setOpacity(0.45);
        }
        for (const auto control : shown) {
            const QRectF local = controlRect(control, rect.width());
            const QRectF chip = box(local.left(), local.width(), local.height());
            MonoChip::paint(painter, chip, controlText(control),
                            isArmed(control) ? std::optional<AppearanceColor>(Brand::danger()) : std::nullopt);
        }
        painter.restore();
    }
    const QRectF footprint = footprintRect(rect.width());
    painter.setFont(holderFootprintFont());
    painter.setPen(Brand::secondaryLabel().current());
    painter.drawText(box(footprint.left(), footprint.width()), Qt::AlignRight | Qt::AlignVCenter, footprintText());
    const QRectF meter = meterBeside(footprint);
    Meter::paint(painter, box(meter.left(), meter.width(), meter.height()), share_, tint(), painter.layoutDirection());
    const double trailing = meter.left() - 8;

    double x = 3 + Spacing::large;
    if (showsIcon()) {
        AppIcon::paint(painter, box(x, iconSize, iconSize), *holder_.bundlePath);
        x += iconSize + Spacing::large;
    }
    const auto count = countText();
    const double countWidth = count ? QFontMetricsF(holderCountFont()).horizontalAdvance(*count) + 1 : 0;
    const auto session = sessionText();
    const double sessionWidth = session ? QFontMetricsF(holderSessionFont()).horizontalAdvance(*session) + 1 : 0;
    const QFontMetricsF nameMetrics(holderNameFont());
    const QString name = shownName(std::max(0.0, trailing - x - (count ? countWidth + Spacing::large : 0) -
                                                     (session ? sessionWidth + Spacing::large : 0)));
    const double nameWidth = nameMetrics.horizontalAdvance(name) + 1;
    painter.setFont(holderNameFont());
    painter.setPen(Brand::label().current());
    painter.drawText(box(x, nameWidth), Qt::AlignLeft | Qt::AlignVCenter, name);
    x += nameWidth + Spacing::large;
    if (session && trailing - x >= sessionWidth) {
        painter.setFont(holderSessionFont());
        painter.setPen(Brand::attention().current());
        painter.drawText(box(x, sessionWidth), Qt::AlignLeft | Qt::AlignVCenter, *session);
        x += sessionWidth + Spacing::large;
    }
    if (count && trailing - x >= countWidth) {
        painter.setFont(holderCountFont());
        painter.setPen(Brand::tertiaryLabel().current());
        painter.drawText(box(x, countWidth), Qt::AlignLeft | Qt::AlignVCenter, *count);
    }
    painter.restore();
}

QString MemoryHolderRow::shownName(double room) const {
    // Cut bare, then isolated, so the isolate is never cut away.
    return DisplayPath::isolate(
        QFontMetricsF(holderNameFont()).elidedText(DisplayPath::visible(holder_.name), Qt::ElideMiddle, room));
}

QString MemoryHolderRow::accessibleText() const {
    QStringList parts{qtText(holder_.name)};
    if (auto session = sessionText()) {
        parts.push_back(*session);
    }
    if (auto count = countText()) {
        parts.push_back(*count);
    }
    parts.push_back(footprintText());
    for (const auto control : controls()) {
        parts.push_back(helpText(control));
    }
    return parts.join(QStringLiteral(", "));
}

double MemoryHolderRow::share(const duruzivoza::MemoryHolder& holder,
                              const std::vector<duruzivoza::MemoryHolder>& holders) {
    std::int64_t heaviest = 0;
    for (const auto& listed : holders) {
        heaviest = std::max(heaviest, listed.footprintBytes());
    }
    if (holders.empty() || heaviest < 1) {
        return 0;
    }
    return static_cast<double>(holder.footprintBytes()) / static_cast<double>(heaviest);
}

} // namespace deruzev
