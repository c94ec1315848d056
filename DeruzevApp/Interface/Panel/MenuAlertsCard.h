#pragma once

#include "Interface/Design/DesignTokens.h"
#include "Interface/Design/Spacing.h"
#include "Store/Overview/PanelAlert.h"
#include "Store/Overview/PanelAlerts.h"

#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

namespace deruzev {

class AppUpdater;
class CleanerStore;
class LiveGaugeClock;
class PanelHolders;
class WindowState;

// The panel's first card: what deserves attention now (the live readings,
// the helper's approval, forgotten servers, unreadable files, a waiting
// update and the heaviest memory holder), most severe first, each row a
// button leading to its remedy; or one all-clear line. Rebuilt whenever one
// of its sources changes; painted as one view. Tab moves between the rows,
// Space or Return presses the one reached.
class MenuAlertsCard : public QWidget {
    Q_OBJECT

public:
    static constexpr double padding = Spacing::large;
    static constexpr double rowSpacing = 9;

    // `showMainWindow` brings the main window forward after an alert opened a
    // place (the shared presenter when empty).
    MenuAlertsCard(CleanerStore& store, LiveGaugeClock& clock, PanelHolders& holders, WindowState& windowState,
                   AppUpdater& updater, std::function<void()> showMainWindow = {}, QWidget* parent = nullptr);

    // What the card hands the alert builder now.
    PanelAlerts::Inputs inputs() const;
    const std::vector<PanelAlert>& alerts() const { return alerts_; }
    // The tint of a severity (the rows' dots and the heading).
    static const AppearanceColor& tint(PanelAlert::Severity severity);
    // The heading's tint: that of the first (most severe) alert.
    std::optional<AppearanceColor> headingTint() const;
    // A row's text as shown (outside text with visible escapes).
    QString rowText(std::size_t row) const;
    bool showsChevron(std::size_t row) const;
    QRectF rowRect(std::size_t row) const;
    std::optional<std::size_t> focusedRow() const { return focused_; }
    // Presses a row, as a click does.
    void press(std::size_t row);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    // The rows' rectangles for a width, and the whole height.
    std::vector<QRectF> layoutRows(double width, double* height) const;
    double textWidth(double width) const;
    void setFocusedRow(std::optional<std::size_t> row);

    CleanerStore& store_;
    LiveGaugeClock& clock_;
    PanelHolders& holders_;
    WindowState& windowState_;
    AppUpdater& updater_;
    std::function<void()> showMainWindow_;
    std::vector<PanelAlert> alerts_;
    std::vector<QRectF> rows_;
    std::optional<std::size_t> focused_;
};

} // namespace deruzev
