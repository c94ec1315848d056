#pragma once

#include "Interface/Design/DesignTokens.h"
#include "Interface/Design/Spacing.h"
#include "Store/Overview/MenuGauge.h"
#include "Store/Threads/Timers.h"

#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

namespace deruzev {

class LiveGaugeClock;
class WatchesWhileVisible;
class WindowState;

// The grid of live gauge cells in the panel: the clock's latest readings as
// gauges, `columnCount` to a row (the last row holds the rest), 8 points
// apart. The clock samples while the strip is on screen. A cell whose gauge
// leads somewhere is a button that opens the main window there; Tab moves
// between those cells, Space or Return opens one. Painted as one view.
class MenuGaugeStrip : public QWidget {
    Q_OBJECT

public:
    static constexpr double spacing = Spacing::small;
    static constexpr double cellPadding = Spacing::medium;
    static constexpr double cellSpacing = 5;
    static constexpr double meterHeight = 4;
    static constexpr double meterMinimumFill = 3;

    // `showMainWindow` brings the main window forward after a cell opened a
    // place (the shared presenter when empty).
    MenuGaugeStrip(LiveGaugeClock& clock, WindowState& windowState, int columnCount, std::vector<MenuGauge::Kind> kinds,
                   std::function<void()> showMainWindow, Timers& timers, QWidget* parent = nullptr);
    ~MenuGaugeStrip() override;

    // The gauges of the readings shown now, in order.
    const std::vector<MenuGauge>& gauges() const { return gauges_; }
    // The kinds of each row, in order.
    std::vector<std::vector<MenuGauge::Kind>> rows() const;
    // Where cell `index` is drawn, in widget coordinates.
    QRectF cellRect(std::size_t index) const;
    // The cell under a point; none between cells.
    std::optional<std::size_t> cellAt(const QPointF& point) const;
    bool isButton(std::size_t index) const;
    // A cell's help text: the gauge's detail, empty without one.
    QString helpText(std::size_t index) const;
    // What a cell reads out: its title, figure and detail.
    QString accessibleText(std::size_t index) const;
    // The button cell Tab has reached; none when the strip has no buttons.
    std::optional<std::size_t> focusedCell() const { return focused_; }
    // Opens cell `index`'s place, as a click does.
    void activate(std::size_t index);

    // The kind's colour (its label and meter).
    static const AppearanceColor& tint(MenuGauge::Kind kind);
    // The meter's fill on a bar `width` wide: none at or below 0 (or not a
    // number), else the fraction of the width but at least 3 points, at most
    // the width.
    static double fillWidth(double fraction, double width);
    // One cell's height, the same whatever it shows.
    double cellHeight() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void refresh();
    void paintCell(QPainter& painter, std::size_t index) const;
    std::vector<std::size_t> buttonCells() const;
    void setFocusedCell(std::optional<std::size_t> index);

    LiveGaugeClock& clock_;
    WindowState& windowState_;
    int columnCount_;
    std::vector<MenuGauge::Kind> kinds_;
    std::function<void()> showMainWindow_;
    std::vector<MenuGauge> gauges_;
    std::optional<std::size_t> focused_;
    std::optional<std::size_t> pressed_;
    WatchesWhileVisible* watching_;
};

} // namespace deruzev
