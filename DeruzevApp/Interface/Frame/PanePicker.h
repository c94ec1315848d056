#pragma once

#include "Store/Shell/AppTab.h"
#include "Store/Shell/WindowState.h"

#include <QWidget>
#include <string>
#include <vector>

namespace deruzev {

// The segmented control under a paned tab's header: one segment per module
// of the tab (its fixed list, enabled or not), the chosen one kept per tab in
// the window state until the application quits.
class PanePicker : public QWidget {
    Q_OBJECT

public:
    PanePicker(WindowState& windowState, AppTab tab, QWidget* parent = nullptr);

    const std::vector<std::string>& segmentIDs() const { return ids_; }
    QStringList segmentTitles() const { return titles_; }
    // The selected segment; -1 when none is.
    int selectedIndex() const;
    // Where a segment is drawn, in widget coordinates.
    QRectF segmentRect(int index) const;
    // As a click on the segment does.
    void choose(int index);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    std::vector<double> segmentWidths() const;

    WindowState& windowState_;
    AppTab tab_;
    std::vector<std::string> ids_;
    QStringList titles_;
};

} // namespace deruzev
