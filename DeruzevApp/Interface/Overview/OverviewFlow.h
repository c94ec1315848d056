#pragma once

#include "Interface/Design/Spacing.h"
#include "Store/Threads/Timers.h"

#include <QAbstractButton>

namespace deruzev {

class NetworkFlowDiagram;
class NetworkModel;
class NetworkStandIn;
class WatchesWhileVisible;
class WindowState;

// The overview's traffic card: a header (the network label, the current
// rates once a sample exists, a chevron) over the small flow diagram, or the
// stand-in while there is no sample or the reader failed. The whole card is
// one button that opens the network tab with nothing selected; the diagram
// inside never selects and lets every click through. The model is watched
// while the card can be seen (the shell's visibility gate).
class OverviewFlow : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr double padding = Spacing::extraLarge;
    static constexpr double spacing = 14;
    static constexpr double headerSpacing = Spacing::small;
    static constexpr double tracking = 1.4;
    static constexpr double chevronSize = 10;

    OverviewFlow(NetworkModel& model, WindowState& windowState, Timers& timers, QWidget* parent = nullptr);
    ~OverviewFlow() override;

    NetworkFlowDiagram* diagram() const { return diagram_; }
    NetworkStandIn* standIn() const { return standIn_; }
    const WatchesWhileVisible& watching() const { return *watching_; }
    // Whether the diagram shows (a sample and no failure).
    bool showsDiagram() const;
    // The rates in the header; empty before the first sample.
    QString ratesText() const;
    // Where the header sits, in widget coordinates.
    QRectF headerRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool hitButton(const QPoint& position) const override;

private:
    void refresh();
    double headerHeight() const;

    NetworkModel& model_;
    WindowState& windowState_;
    NetworkFlowDiagram* diagram_;
    NetworkStandIn* standIn_;
    WatchesWhileVisible* watching_;
};

} // namespace deruzev
