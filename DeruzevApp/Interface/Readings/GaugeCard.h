#pragma once

#include "Interface/Design/Spacing.h"
#include "Store/Overview/MenuGauge.h"

#include <QWidget>
#include <vector>

namespace deruzev {

// The card of one live gauge, painted as one view: a header with the
// gauge's label (and its chip at the trailing end), the figure, a chart of
// the recent values 30 points tall and a foot line. Processor load shows as
// bars, graphics, memory and network as a line (memory filled), disk and
// battery as a meter of the current level. The card's tooltip is the
// gauge's detail. Nothing on it takes clicks: a caller that wants it
// clickable wraps it, or paints it into a button of its own with paint().
class GaugeCard : public QWidget {
    Q_OBJECT

public:
    static constexpr double padding = Spacing::extraLarge;
    static constexpr double spacing = Spacing::large;
    static constexpr double chartHeight = 30;
    static constexpr double meterHeight = 6;
    static constexpr double tracking = 1.4;

    GaugeCard(MenuGauge gauge, std::vector<double> history, QWidget* parent = nullptr);

    void setGauge(MenuGauge gauge, std::vector<double> history);
    const MenuGauge& gauge() const { return gauge_; }
    const std::vector<double>& history() const { return history_; }

    // What the card shows: the figure (" " pending, "?" unreadable, the
    // received rate for the network), the foot line (the sent rate after an
    // upwards arrow, else the detail, else " ") and the tooltip (the detail,
    // else empty).
    static QString figureText(const MenuGauge& gauge);
    static QString footText(const MenuGauge& gauge);
    static QString helpText(const MenuGauge& gauge);
    // What the card reads out: title, figure and foot where they say something.
    static QString accessibleText(const MenuGauge& gauge);

    // The card's height, whatever it shows.
    static double cardHeight();
    // Where the chart goes in a card drawn into `rect`.
    static QRectF chartRect(const QRectF& rect);
    // Draws a card into `rect`, as the widget draws itself.
    static void paint(QPainter& painter, const QRectF& rect, const MenuGauge& gauge, const std::vector<double>& history,
                      const QLocale& locale, Qt::LayoutDirection direction);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    MenuGauge gauge_;
    std::vector<double> history_;
};

} // namespace deruzev
