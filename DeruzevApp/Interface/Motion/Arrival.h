#pragma once

#include "Interface/Design/DesignTokens.h"
#include "Interface/Motion/MotionValue.h"

#include <QObject>
#include <QPointF>
#include <QWidget>

namespace deruzev {

// Plays a widget's arrival: it fades in from transparent and slides in from
// `offset` points away to its place (a row, a callout, a page); or it only
// slides (setFades). The widget
// keeps its place in its layout; only its drawing moves, through a graphics
// effect that is there only while it moves. Leaving plays it back and then
// calls the given action (which usually hides or deletes the widget).
//
// Runs on the given timers; lands at once while the widget is hidden or the
// user wants reduced motion. An arrival that starts while a leave moves goes
// on from where it stands.
class Arrival : public QObject {
    Q_OBJECT

public:
    Arrival(QWidget* widget, Timers& timers, const Motion& motion = Brand::snap(), QPointF offset = {});

    void setOffset(QPointF offset) { offset_ = offset; }
    // Whether it fades as it moves (by default), or only slides.
    void setFades(bool fades) { fades_ = fades; }

    // Arrives: from nothing when at rest, else from where it stands.
    void arrive();
    // Leaves, then `done` runs (at once when there is no motion).
    void leave(std::function<void()> done = {});

    // Shows the widget arriving, or lets it leave and then hides it; a
    // widget coming back while it leaves goes on from where it stands.
    void setPresent(bool present);
    // The same for a widget with an arrival of its own (a child Arrival);
    // one without is shown or hidden at once.
    static void setPresent(QWidget* widget, bool present);
    static Arrival* of(const QWidget* widget);

    // 0 away, 1 in place.
    double progress() const { return progress_.value(); }
    double opacity() const { return fades_ ? progress() : 1.0; }
    // How far the drawing stands from its place now.
    QPointF currentOffset() const { return offset_ * (1 - progress()); }
    bool isMoving() const { return progress_.isMoving(); }
    void finish() { progress_.finish(); }

signals:
    void moved();

private:
    void frame();
    bool isLeaving() const { return progress_.target() == 0.0; }

    // The arrival's parent: it lives as long as the arrival.
    QWidget* widget_;
    QPointF offset_;
    bool fades_ = true;
    std::function<void()> done_;
    MotionValue progress_;
};

} // namespace deruzev
