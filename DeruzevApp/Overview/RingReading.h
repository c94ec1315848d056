#pragma once

#include <QWidget>

class QVariantAnimation;

namespace deruzev {

// The moving part of a disk ring: the used arc from the top, clockwise, up to
// `head` (0 to 1), which moves to a new head with Brand::settle, and while
// travelling a mark circling the ring once every 1.8 s. Frames are ticked
// only while something moves and the ring is on screen; each frame repaints
// the ring's own rectangle and nothing else. The track under it and the
// centre over it are its host's.
class RingReading : public QWidget {
    Q_OBJECT

public:
    static constexpr int travelPeriodMilliseconds = 1800;

    RingReading(double diameter, double lineWidth, QWidget* parent = nullptr);

    void setHead(double head);
    void setTravelling(bool isTravelling);

    double head() const { return head_; }
    // The head drawn now (on its way to head() while settling).
    double shownHead() const;
    bool isTravelling() const { return isTravelling_; }
    // Where the travelling mark is, as a fraction of a turn.
    double markPosition() const { return markPosition_; }
    // Whether frames are being ticked now (the mark or the head moves).
    bool isTicking() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void followTravel();

    double diameter_;
    double lineWidth_;
    double head_ = 0;
    double shownHead_ = 0;
    bool isTravelling_ = false;
    double markPosition_ = 0;
    QVariantAnimation* settle_;
    QVariantAnimation* travel_;
};

} // namespace deruzev
