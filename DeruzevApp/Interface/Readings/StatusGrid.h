#pragma once

#include "Interface/Design/Spacing.h"
#include "Interface/Readings/MachineCard.h"
#include "Store/Overview/MenuGauge.h"
#include "Store/Threads/Timers.h"

#include <QWidget>
#include <array>
#include <optional>

class QGridLayout;

namespace deruzev {

class CleanerStore;
class GaugeCard;
class LiveGaugeClock;
class WatchesWhileVisible;

// The machine at a glance, first on the memory tab: four columns 12 points
// apart; the machine card spans the first two of the top row, processor and
// graphics follow; memory, disk, network and battery fill the second row.
// Every gauge card shows the clock's latest reading and the history of its
// kind. On a machine without a battery its cell stays empty and takes no
// size. The clock samples while the grid can be seen (the shell's
// visibility gate) and is let go when it cannot. Narrower than
// `fourColumnWidth` (the smallest window) the grid folds into two columns, so
// no card has to cut its title, figure or line: the machine card on the top
// row, then processor and graphics, memory and disk, network and battery.
class StatusGrid : public QWidget {
    Q_OBJECT

public:
    static constexpr int spacing = static_cast<int>(Spacing::large);
    static constexpr int columnCount = 4;
    static constexpr int fourColumnWidth = 4 * 200 + 3 * spacing;

    StatusGrid(LiveGaugeClock& clock, CleanerStore& store, MachineCard::Reader readFacts, Timers& timers,
               QWidget* parent = nullptr);
    ~StatusGrid() override;

    // The gauge of a kind from the clock's readings; none for the battery of
    // a machine without one.
    std::optional<MenuGauge> gauge(MenuGauge::Kind kind) const;
    // The card of a kind (hidden while its gauge is missing).
    GaugeCard* card(MenuGauge::Kind kind) const;
    MachineCard* machineCard() const { return machine_; }
    const WatchesWhileVisible* watcher() const { return watching_; }
    // The cell a card stands in: row and column.
    std::pair<int, int> cellOf(const QWidget* card) const;
    // The columns the grid shows now.
    int columns() const { return columns_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void placeCards(int columns);

    LiveGaugeClock& clock_;
    QGridLayout* grid_;
    MachineCard* machine_;
    std::array<GaugeCard*, 6> cards_{};
    WatchesWhileVisible* watching_;
    int columns_ = 0;
};

} // namespace deruzev
