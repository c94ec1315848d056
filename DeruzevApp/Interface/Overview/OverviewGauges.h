#pragma once

#include "Interface/Design/Spacing.h"
#include "Interface/Overview/PaintedButtons.h"
#include "Store/Overview/MenuGauge.h"
#include "Store/Threads/Timers.h"

#include <QString>
#include <vector>

namespace deruzev {

class LiveGaugeClock;
class WatchesWhileVisible;
class WindowState;

// The overview's row of live gauge cards: processor, memory, graphics and,
// on a machine with one, the battery, 12 points apart, each card its title,
// figure, a small chart of the clock's recent values and a foot line. The
// clock samples while the row can be seen (the shell's visibility gate).
// Every card is a button that opens the memory tab. Painted as one view.
class OverviewGauges : public PaintedButtons {
    Q_OBJECT

public:
    static constexpr double spacing = Spacing::large;
    static constexpr double padding = Spacing::extraLarge;
    static constexpr double innerSpacing = Spacing::large;
    static constexpr double chartHeight = 30;
    static constexpr double tracking = 1.4;

    static const std::vector<MenuGauge::Kind>& kinds();

    OverviewGauges(LiveGaugeClock& clock, WindowState& windowState, Timers& timers, QWidget* parent = nullptr);
    ~OverviewGauges() override;

    const std::vector<MenuGauge>& gauges() const { return gauges_; }
    // The clock's recent values of a card's gauge (empty before any sample).
    std::vector<double> history(std::size_t index) const;
    const WatchesWhileVisible& watching() const { return *watching_; }

    // A card's figure and foot texts are the status grid's cards' own
    // (GaugeCard::figureText, GaugeCard::footText).

    std::size_t buttonCount() const override { return gauges_.size(); }
    QRectF buttonRect(std::size_t index) const override;
    QString buttonName(std::size_t index) const override;
    QString buttonHelp(std::size_t index) const override;
    void press(std::size_t index) override;

    double cardHeight() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void paintCard(QPainter& painter, std::size_t index) const;

    LiveGaugeClock& clock_;
    WindowState& windowState_;
    std::vector<MenuGauge> gauges_;
    WatchesWhileVisible* watching_;
};

} // namespace deruzev
