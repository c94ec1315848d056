#pragma once

#include <QPointer>
#include <QWidget>
#include <vector>

namespace deruzev {

// The keyboard focus ring of the design: when focus arrives by the keyboard
// (Tab, Backtab, a shortcut, after a key was pressed), a ring in the accent's stroke colour, 2 points
// wide and 3 points outside the control, with the row's corner radius, is
// drawn around the focused control, on top of everything else in its window.
// A mouse press or focus that arrives otherwise takes it away, and so does
// focus handed on from a control a click hid. One tracker
// serves the whole application; every focusable control gets the same ring,
// whether it is one of the shared components or a plain toolkit control.
class FocusRing : public QWidget {
    Q_OBJECT
public:
    static constexpr double width = 2;
    static constexpr int outset = 3;
    static constexpr double radius = 6;

    // Starts tracking for the running application (once; later calls do nothing).
    static void install();
    // The ring shown now, if any (tests).
    static FocusRing* shown();

    // The control the ring surrounds.
    QWidget* target() const { return target_; }

    // The application-wide watcher behind install().
    class Tracker;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit FocusRing(QWidget* window);
    void follow(QWidget* target);
    // Leaves the control: the ring goes until the keyboard moves focus again.
    void dismiss();
    void place();

    QPointer<QWidget> target_;
    // The control and the widgets around it, up to the window.
    std::vector<QPointer<QWidget>> watched_;
};

} // namespace deruzev
