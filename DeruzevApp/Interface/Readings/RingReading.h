#pragma once

#include "Interface/Motion/UnderlayCopy.h"
#include "Store/Threads/Timers.h"

#include <QEasingCurve>
#include <QPainterPath>
#include <QWidget>
#include <cstdint>
#include <optional>

namespace deruzev {

// The moving part of a disk ring, drawn on the circle of the ring's track:
// the measured arc from 12 o'clock clockwise to the reading `head` (0 to 1)
// and a short accent mark whose leading end rests on the reading.
//   - At rest, a new reading glides there with Brand::settle the shorter way
//     round and the arc follows.
//   - When a scan starts (travelling), the arc shrinks into the head point;
//     0.42 s later the mark circles clockwise, one turn every 1.8 s, from
//     where it rested.
//   - When the scan ends, the mark keeps its speed and slows forward onto
//     the reading while the arc is laid down from 12 o'clock to the reading
//     in exactly the same time and with the same easing.
// A new reading while the arc is laid down ends the lay-down where it stands
// first, so the arc always comes to rest on the newest reading. Time comes
// from `timers`; frames are ticked only while something moves and the
// reading is on screen. It always runs clockwise, in right-to-left
// languages too. The track under it and the centre over it are its host's.
class RingReading : public QWidget {
    Q_OBJECT

public:
    static constexpr double markLength = 0.02;
    static constexpr double turnSeconds = 1.8;
    static constexpr std::chrono::milliseconds shrinkTime{420};
    static constexpr std::chrono::milliseconds frameInterval{16};

    // The measured arc: from and to, in turns clockwise from 12 o'clock.
    struct Arc {
        double start = 0;
        double end = 0;
        bool isOnRing = false;
        friend bool operator==(const Arc&, const Arc&) = default;
    };

    RingReading(double diameter, double lineWidth, Timers& timers, QWidget* parent = nullptr);
    ~RingReading() override;

    void setHead(double head);
    void setTravelling(bool isTravelling);

    double head() const { return head_; }
    bool isTravelling() const { return isTravelling_; }

    // What is drawn now: the arc, where the mark's trailing end is (in turns,
    // any value; its fractional part is the place) and how long it is.
    Arc drawnArc() const;
    double drawnTurns() const;
    double drawnSweep() const;
    // The end of the arc drawn now; 0 while no arc is drawn.
    double shownHead() const;
    bool hasPlaced() const { return hasPlaced_; }
    bool isOrbiting() const { return orbit_.has_value(); }
    bool isLayingDown() const { return layDown_.has_value(); }
    // Whether frames are being ticked now.
    bool isTicking() const { return frame_ != 0; }

    // The part of the widget that what is drawn now covers (the arc and the
    // mark with their round caps); a frame repaints this and what the last
    // paint covered, not the whole ring.
    QRect drawnRect() const;

    // The lay-down easing: p * (2 - p).
    static double eased(double progress);
    // The outline part from `from` to `to` (turns clockwise from 12 o'clock)
    // of the circle inscribed in `circle`.
    static QPainterPath arcPath(const QRectF& circle, double from, double to);
    // The smallest box holding that part of the circle (its outline, without
    // a pen); none when `from` is not below `to`.
    static std::optional<QRectF> arcBounds(const QRectF& circle, double from, double to);

    QSize sizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // A number moving from one value to another along a curve; still once
    // its time has passed.
    struct Tween {
        double from = 0;
        double to = 0;
        Timers::Clock::time_point start;
        double seconds = 0;
        QEasingCurve curve;
        double at(Timers::Clock::time_point now) const;
        bool isMoving(Timers::Clock::time_point now) const;
    };
    enum class Motion { none, settle, landing };
    struct Orbit {
        double origin = 0;
        Timers::Clock::time_point departure;
    };
    struct LayDown {
        double head = 0;
        Timers::Clock::time_point departure;
        double seconds = 0;
    };

    void set(Tween& tween, double to, Motion motion, double seconds = 0);
    void setTrace(Arc arc, bool animated);
    double progress(const LayDown& layDown, Timers::Clock::time_point now) const;
    double drawnTurns(Timers::Clock::time_point now) const;

    void place();
    void travel(bool animated);
    void land(bool animated);
    void layOut(double to, double over, Timers::Clock::time_point from, bool animated, bool arriving);
    void stopLayingDown();
    void waitForTheArc();
    void cancelTask();

    // The outlines drawn now, on the track's circle: the measured arc (empty
    // when it is not on the ring) and the mark.
    struct Strokes {
        QPainterPath arc;
        QPainterPath mark;
    };
    Strokes strokes() const;

    bool isMoving() const;
    void tick();
    void frame();

    double diameter_;
    double lineWidth_;
    Timers& timers_;
    double head_ = 0;
    bool isTravelling_ = false;

    Tween turns_;
    Tween sweep_;
    Tween traceStart_;
    Tween traceEnd_;
    bool traceOnRing_ = false;
    std::optional<Orbit> orbit_;
    std::optional<LayDown> layDown_;
    bool hasPlaced_ = false;
    // What the last paint covered.
    QRect painted_;
    // What the track and the card painted under the ring: frames lay it back
    // instead of having them paint again.
    UnderlayCopy underlay_{*this};

    // The placing task: its pending wait, and its number (a wait of an older
    // task does nothing).
    Timers::Handle task_ = 0;
    std::uint64_t generation_ = 0;
    Timers::Handle frame_ = 0;
};

} // namespace deruzev
