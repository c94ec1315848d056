#include "Interface/Readings/GaugeCard.h"

#include "Interface/Design/Components.h"
#include "Interface/Readings/MenuGaugeStrip.h"
#include "Interface/Readings/SparkBars.h"
#include "Interface/Readings/SparkLine.h"
#include "Store/Text/QtText.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace deruzev {
namespace {

double gaugeCardHeaderHeight() {
    return std::max(MonoLabel::size(QStringLiteral("X"), true, GaugeCard::tracking, QLocale()).height(),
                    MonoChip::size(QStringLiteral("X")).height());
}

// A box laid out left to right inside `frame`, mirrored for right to left.
QRectF gaugeCardPlaced(const QRectF& box, const QRectF& frame, Qt::LayoutDirection direction) {
    if (direction != Qt::RightToLeft) {
        return box;
    }
    return {frame.left() + frame.right() - box.right(), box.y(), box.width(), box.height()};
}

} // namespace

GaugeCard::GaugeCard(MenuGauge gauge, std::vector<double> history, QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setGauge(std::move(gauge), std::move(history));
}

void GaugeCard::setGauge(MenuGauge gauge, std::vector<double> history) {
    gauge_ = std::move(gauge);
    history_ = std::move(history);
    setToolTip(helpText(gauge_).toHtmlEscaped());
    setAccessibleName(qtText(gauge_.title));
    setAccessibleDescription(accessibleText(gauge_));
    update();
}

QString GaugeCard::figureText(const MenuGauge& gauge) {
    switch (gauge.figure.kind) {
    case GaugeFigure::Case::stated:
        return qtText(gauge.figure.text);
    case GaugeFigure::Case::rates:
        return qtText(gauge.figure.received.text);
    case GaugeFigure::Case::pending:
        return QStringLiteral(" ");
    case GaugeFigure::Case::unreadable:
        return QStringLiteral("?");
    }
    return QStringLiteral(" ");
}

QString GaugeCard::footText(const MenuGauge& gauge) {
    if (gauge.figure.kind == GaugeFigure::Case::rates) {
        return QStringLiteral("\u2191 ") + qtText(gauge.figure.sent.text);
    }
    return gauge.detail ? qtText(*gauge.detail) : QStringLiteral(" ");
}

QString GaugeCard::helpText(const MenuGauge& gauge) { return gauge.detail ? qtText(*gauge.detail) : QString(); }

QString GaugeCard::accessibleText(const MenuGauge& gauge) {
    QStringList parts{qtText(gauge.title)};
    for (const QString& part : {figureText(gauge), footText(gauge)}) {
        if (!part.trimmed().isEmpty()) {
            parts << part;
        }
    }
    return parts.join(QStringLiteral(", "));
}

double GaugeCard::cardHeight() {
    return padding + gaugeCardHeaderHeight() + spacing + Figure::lineHeight() + spacing + chartHeight + spacing +
           MonoFoot::lineHeight() + padding;
}

QRectF GaugeCard::chartRect(const QRectF& rect) {
    const double top = rect.top() + padding + gaugeCardHeaderHeight() + spacing + Figure::lineHeight() + spacing;
    return {rect.left() + padding, top, std::max(0.0, rect.width() - 2 * padding), chartHeight};
}

void GaugeCard::paint(QPainter& painter, const QRectF& rect, const MenuGauge& gauge, const std::vector<double>& history,
                      const QLocale& locale, Qt::LayoutDirection direction) {
    painter.save();
    paintCardSurface(painter, rect);
    const AppearanceColor& tint = MenuGaugeStrip::tint(gauge.id);
    const QRectF inner = rect.adjusted(padding, padding, -padding, -padding);
    double y = inner.top();

    // The header: the label from the leading edge, the chip at the trailing
    // one. The label comes first: the chip takes what room it leaves, cut at
    // its end, and is left out when that is not even a few letters.
    double chipWidth = 0;
    if (gauge.chip) {
        const QSizeF chip = MonoChip::size(qtText(*gauge.chip));
        const double labelNeeds = MonoLabel::size(qtText(gauge.title), true, tracking, locale).width();
        chipWidth = std::min(chip.width(), std::max(0.0, inner.width() - labelNeeds - 4));
        if (chipWidth < std::min(chip.width(), MonoChip::size(QStringLiteral("00\u2026")).width())) {
            chipWidth = 0;
        } else {
            const QRectF box(inner.right() - chipWidth, y + (gaugeCardHeaderHeight() - chip.height()) / 2, chipWidth,
                             chip.height());
            const QFontMetricsF metrics(Typography::monospaced(10, QFont::Medium));
            MonoChip::paint(painter, gaugeCardPlaced(box, inner, direction),
                            metrics.elidedText(qtText(*gauge.chip), Qt::ElideRight, chipWidth - 12 + 0.5),
                            std::nullopt);
        }
    }
    const double labelWidth = std::max(0.0, inner.width() - (chipWidth > 0 ? chipWidth + 4 : 0));
    MonoLabel::paint(painter,
                     gaugeCardPlaced(QRectF(inner.left(), y, labelWidth, gaugeCardHeaderHeight()), inner, direction),
                     qtText(gauge.title), qtText(gauge.symbolName), tint.current(), tracking, locale, direction);
    y += gaugeCardHeaderHeight() + spacing;

    Figure::paint(painter, QRectF(inner.left(), y, inner.width(), Figure::lineHeight()), figureText(gauge),
                  std::nullopt, direction);
    y += Figure::lineHeight() + spacing;

    const QRectF chart(inner.left(), y, inner.width(), chartHeight);
    if (gauge.figure.kind == GaugeFigure::Case::unreadable) {
        // Nothing to chart: why the figure is missing takes the chart's room
        // and the foot's, wrapped rather than cut (a longer language, a
        // narrow card).
        const QRectF words(inner.left(), y, inner.width(), chartHeight + spacing + MonoFoot::lineHeight());
        painter.setFont(Typography::monospaced(11));
        painter.setPen(Brand::secondaryLabel().current());
        painter.setLayoutDirection(direction);
        painter.drawText(words, Qt::AlignLeading | Qt::AlignTop | Qt::TextWordWrap, footText(gauge));
        painter.restore();
        return;
    }
    switch (gauge.id) {
    case MenuGauge::Kind::processor:
        SparkBars::paint(painter, chart, history, tint.current());
        break;
    case MenuGauge::Kind::graphics:
    case MenuGauge::Kind::network:
        SparkLine::paint(painter, chart, history, tint.current(), false);
        break;
    case MenuGauge::Kind::memory:
        SparkLine::paint(painter, chart, history, tint.current(), true);
        break;
    case MenuGauge::Kind::disk:
    case MenuGauge::Kind::battery: {
        const double fraction = gauge.meter ? gauge.meter->fraction : 0.0;
        Meter::paint(painter, QRectF(chart.left(), chart.bottom() - meterHeight, chart.width(), meterHeight), fraction,
                     tint, direction);
        break;
    }
    }
    y += chartHeight + spacing;

    MonoFoot::paint(painter, QRectF(inner.left(), y, inner.width(), MonoFoot::lineHeight()), footText(gauge),
                    direction);
    painter.restore();
}

QSize GaugeCard::sizeHint() const { return {220, static_cast<int>(std::ceil(cardHeight()))}; }

QSize GaugeCard::minimumSizeHint() const { return {120, static_cast<int>(std::ceil(cardHeight()))}; }

void GaugeCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paint(painter, QRectF(rect()), gauge_, history_, locale(), layoutDirection());
}

} // namespace deruzev

#include "moc_GaugeCard.cpp"
