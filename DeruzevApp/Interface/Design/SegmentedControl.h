#pragma once

#include "Interface/Design/Spacing.h"

#include <QFont>
#include <QStringList>
#include <QWidget>
#include <vector>

namespace deruzev {

// A row of segments of which one is chosen: a rounded track with the chosen
// segment raised on it. A click or the arrow keys choose a segment and emit
// `chosen`; `setSelectedIndex` changes the choice without it. Mirrored for
// right-to-left languages.
class SegmentedControl : public QWidget {
    Q_OBJECT

public:
    explicit SegmentedControl(QStringList titles, QWidget* parent = nullptr);

    const QStringList& titles() const { return titles_; }
    // The chosen segment; -1 for none.
    int selectedIndex() const { return selected_; }
    void setSelectedIndex(int index);
    // As a click on the segment does.
    void choose(int index);
    // Where a segment is drawn, in widget coordinates.
    QRectF segmentRect(int index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // What every row of segments shares (this control and the pane picker):
    // the titles' font, the room on each side of a title, and the segments'
    // widths in `available` points — each its title's width plus that room,
    // every segment giving up the same share, in whole points, when they do
    // not fit. `naturalWidth` is what they take when they fit.
    static QFont segmentFont();
    static constexpr double segmentTextPadding = Spacing::large;
    static std::vector<double> segmentWidths(const QStringList& titles, double available);
    static double naturalWidth(const QStringList& titles);

signals:
    void chosen(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QStringList titles_;
    int selected_ = -1;
};

} // namespace deruzev
