#include "Interface/Overview/OverviewGauges.h"

#include "Interface/Design/Components.h"
#include "Interface/Design/WatchesWhileVisible.h"
#include "Interface/Readings/GaugeCard.h"
#include "Interface/Readings/MenuGaugeStrip.h"
#include "Interface/Readings/SparkLine.h"
#include "Store/Overview/LiveGaugeClock.h"
#include "Store/Overview/MenuGauges.h"
#include "Store/Shell/WindowState.h"
#include "Store/Text/QtText.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace deruzev {
namespace {

using GaugeKind = MenuGauge::Kind;

constexpr double overviewGaugeFigureMinimumScale = 0.7;
QFont overviewGaugeFigureFont(double scale = 1) { return Typography::system(32 * scale, QFont::DemiBold); }
QFont overviewGaugeFootFont() { return Typography::monospaced(11); }
constexpr double overviewGaugeMinimumCardWidth = 96;
constexpr double overviewGaugeMaximumChipShare = 0.45;

double overviewGaugeHeaderHeight() {
    return std::max(MonoLabel::size(QStringLiteral("X"), true, OverviewGauges::tracking, QLocale()).height(),
                    MonoChip::size(QStringLiteral("X")).height());
}

} // namespace

const std::vector<MenuGauge::Kind>& OverviewGauges::kinds() {
    static const std::vector<GaugeKind> list{GaugeKind::processor, GaugeKind::memory, GaugeKind::graphics,
                                             GaugeKind::battery};
    return list;
}

OverviewGauges::OverviewGauges(LiveGaugeClock& clock, WindowState& windowState, Timers& timers, QWidget* parent)
    : PaintedButtons(parent), clock_(clock), windowState_(windowState) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(&clock_, &LiveGaugeClock::readingsChanged, this, &OverviewGauges::refresh);
    connect(&clock_, &LiveGaugeClock::historyChanged, this, qOverload<>(&QWidget::update));
    watching_ = new WatchesWhileVisible(
        this, [clock = &clock_] { clock->startWatching(); }, [clock = &clock_] { clock->stopWatching(); }, timers);
    refresh();
}

OverviewGauges::~OverviewGauges() { watching_->finish(); }

void OverviewGauges::refresh() {
    auto gauges = MenuGauges::gauges(clock_.readings(), kinds());
    const bool countChanged = gauges.size() != gauges_.size();
    gauges_ = std::move(gauges);
    std::vector<std::string> ids;
    for (const auto& gauge : gauges_) {
        ids.push_back(std::to_string(static_cast<int>(gauge.id)));
    }
    // The cards share the row's width: a card that comes or goes re-lays
    // the row at once, nothing glides.
    setOrder(std::move(ids), {});
    QStringList all;
    for (std::size_t index = 0; index < gauges_.size(); ++index) {
        all << buttonName(index);
    }
    setAccessibleDescription(all.join(QStringLiteral("; ")));
    if (countChanged) {
        updateGeometry();
    }
    update();
}

std::vector<double> OverviewGauges::history(std::size_t index) const {
    if (index >= gauges_.size()) {
        return {};
    }
    const auto found = clock_.history().find(gauges_[index].id);
    return found == clock_.history().end() ? std::vector<double>{} : found->second;
}

double OverviewGauges::cardHeight() const {
    return padding + overviewGaugeHeaderHeight() + innerSpacing + QFontMetricsF(overviewGaugeFigureFont()).height() +
           innerSpacing + chartHeight + innerSpacing + QFontMetricsF(overviewGaugeFootFont()).height() + padding;
}

QRectF OverviewGauges::buttonRect(std::size_t index) const {
    const auto count = static_cast<double>(std::max<std::size_t>(1, gauges_.size()));
    const double cardWidth = std::max(0.0, (width() - spacing * (count - 1)) / count);
    const double x = static_cast<double>(index) * (cardWidth + spacing);
    QRectF card(x, 0, cardWidth, cardHeight());
    if (layoutDirection() == Qt::RightToLeft) {
        card.moveLeft(width() - card.right());
    }
    return card;
}

QString OverviewGauges::buttonName(std::size_t index) const {
    if (index >= gauges_.size()) {
        return {};
    }
    const auto& gauge = gauges_[index];
    QStringList parts{qtText(gauge.title)};
    for (const QString& part : {GaugeCard::figureText(gauge), GaugeCard::footText(gauge)}) {
        if (!part.trimmed().isEmpty()) {
            parts << part;
        }
    }
    return parts.join(QStringLiteral(", "));
}

QString OverviewGauges::buttonHelp(std::size_t index) const {
    return index < gauges_.size() && gauges_[index].detail ? qtText(*gauges_[index].detail) : QString();
}

void OverviewGauges::press(std::size_t index) {
    if (index >= gauges_.size()) {
        return;
    }
    // Every card leads to the memory tab, with no place to scroll to.
    windowState_.setFocus(std::nullopt);
    windowState_.setSidebarSelection(SidebarSelection::ofTab(AppTab::memory));
}

QSize OverviewGauges::sizeHint() const {
    const auto count = static_cast<double>(std::max<std::size_t>(1, kinds().size()));
    return {static_cast<int>(std::ceil(count * 150 + (count - 1) * spacing)),
            static_cast<int>(std::ceil(cardHeight()))};
}

QSize OverviewGauges::minimumSizeHint() const {
    const auto count = static_cast<double>(std::max<std::size_t>(1, gauges_.size()));
    return {static_cast<int>(std::ceil(count * overviewGaugeMinimumCardWidth + (count - 1) * spacing)),
            static_cast<int>(std::ceil(cardHeight()))};
}

void OverviewGauges::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    for (std::size_t index = 0; index < gauges_.size(); ++index) {
        paintCard(painter, index);
        paintFocus(painter, index, Brand::card().radius);
    }
}

void OverviewGauges::paintCard(QPainter& painter, std::size_t index) const {
    const auto& gauge = gauges_[index];
    const QRectF card = shownRect(index);
    paintCardSurface(painter, card);
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    const QRectF inner = card.adjusted(padding, padding, -padding, -padding);
    const AppearanceColor& tint = MenuGaugeStrip::tint(gauge.id);
    double top = inner.top();

    // Header: the title with its symbol, and the chip at the far end.
    const double header = overviewGaugeHeaderHeight();
    double chipWidth = 0;
    // The chip is whole or absent: a card too narrow for both keeps its title.
    const double titleWidth =
        MonoLabel::size(qtText(gauge.title), !gauge.symbolName.empty(), tracking, locale()).width();
    if (const QSizeF chip = gauge.chip ? MonoChip::size(qtText(*gauge.chip)) : QSizeF();
        gauge.chip && chip.width() <= inner.width() * overviewGaugeMaximumChipShare &&
        titleWidth + chip.width() + 4 <= inner.width()) {
        chipWidth = chip.width();
        const double chipLeft = rightToLeft ? inner.left() : inner.right() - chipWidth;
        MonoChip::paint(painter, QRectF(chipLeft, top + (header - chip.height()) / 2, chipWidth, chip.height()),
                        qtText(*gauge.chip), std::nullopt);
    }
    const double labelWidth = std::max(0.0, inner.width() - (chipWidth > 0 ? chipWidth + 4 : 0));
    const QRectF labelRect(rightToLeft ? inner.right() - labelWidth : inner.left(), top, labelWidth, header);
    painter.save();
    painter.setClipRect(labelRect);
    MonoLabel::paint(painter, labelRect, qtText(gauge.title), qtText(gauge.symbolName), tint.current(), tracking,
                     locale(), layoutDirection());
    painter.restore();
    top += header + innerSpacing;

    // The figure, shrunk to fit down to 70 %, then cut.
    const QString figure = GaugeCard::figureText(gauge);
    const double natural = QFontMetricsF(overviewGaugeFigureFont()).horizontalAdvance(figure);
    const double scale = natural > inner.width() && natural > 0
                             ? std::max(overviewGaugeFigureMinimumScale, inner.width() / natural)
                             : 1.0;
    const double figureHeight = QFontMetricsF(overviewGaugeFigureFont()).height();
    painter.setFont(overviewGaugeFigureFont(scale));
    painter.setPen(Brand::label().current());
    painter.drawText(QRectF(inner.left(), top, inner.width(), figureHeight),
                     Qt::AlignVCenter | Qt::TextSingleLine | (rightToLeft ? Qt::AlignRight : Qt::AlignLeft),
                     QFontMetricsF(overviewGaugeFigureFont(scale)).elidedText(figure, Qt::ElideRight, inner.width()));
    top += figureHeight + innerSpacing;

    if (gauge.figure.kind == GaugeFigure::Case::unreadable) {
        // Nothing to chart: why the figure is missing takes the chart's room
        // and the foot's, wrapped rather than cut (a longer language, a
        // narrow card).
        const QFontMetricsF foot(overviewGaugeFootFont());
        painter.setFont(overviewGaugeFootFont());
        painter.setPen(Brand::secondaryLabel().current());
        painter.drawText(QRectF(inner.left(), top, inner.width(), chartHeight + innerSpacing + foot.height()),
                         Qt::AlignTop | Qt::AlignAbsolute | Qt::TextWordWrap |
                             (rightToLeft ? Qt::AlignRight : Qt::AlignLeft),
                         GaugeCard::footText(gauge));
        return;
    }

    // The chart of recent values, oldest at the start of the reading order.
    auto values = history(index);
    if (rightToLeft) {
        std::reverse(values.begin(), values.end());
    }
    const auto line = SparkLine::points(values, QRectF(inner.left(), top, inner.width(), chartHeight));
    if (!line.empty()) {
        QPainterPath path(line.front());
        for (std::size_t point = 1; point < line.size(); ++point) {
            path.lineTo(line[point]);
        }
        QPainterPath area = path;
        area.lineTo(line.back().x(), top + chartHeight);
        area.lineTo(line.front().x(), top + chartHeight);
        area.closeSubpath();
        QColor fill = tint.current();
        fill.setAlphaF(static_cast<float>(fill.alphaF() * SparkLine::fillOpacity));
        painter.fillPath(area, fill);
        painter.setPen(QPen(tint.current(), SparkLine::lineWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path);
    }
    top += chartHeight + innerSpacing;

    // The foot line, cut at its end.
    const QFontMetricsF foot(overviewGaugeFootFont());
    painter.setFont(overviewGaugeFootFont());
    painter.setPen(Brand::secondaryLabel().current());
    painter.drawText(QRectF(inner.left(), top, inner.width(), foot.height()),
                     Qt::AlignVCenter | Qt::TextSingleLine | (rightToLeft ? Qt::AlignRight : Qt::AlignLeft),
                     foot.elidedText(GaugeCard::footText(gauge), Qt::ElideRight, inner.width()));
}

} // namespace deruzev

#include "moc_OverviewGauges.cpp"
