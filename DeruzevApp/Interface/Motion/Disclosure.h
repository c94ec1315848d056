#pragma once

#include "Interface/Design/DesignTokens.h"
#include "Interface/Motion/MotionValue.h"

#include <QPointer>
#include <QWidget>

class QGraphicsOpacityEffect;

namespace deruzev {

// A section that opens and closes by moving: its height grows from nothing
// to its body's height while the body fades in, and the owner's chevron turns
// with it (`chevronAngle`, a quarter turn when open); closing plays it back.
// The movement follows a curve (Brand::snap unless told otherwise) on the
// given timers. A change while it moves goes on from where it stands; while
// the section's window is hidden, or the user wants reduced motion, a change
// lands at once.
//
// The body is any widget (a list stays a model/view list); the section holds
// it at its full height and shows the part that fits. Closed and at rest,
// the section is hidden, so it takes no room in its parent's layout.
class Disclosure : public QWidget {
    Q_OBJECT

public:
    explicit Disclosure(Timers& timers, bool open = false, const Motion& motion = Brand::snap(),
                        QWidget* parent = nullptr);
    // The body shown inside; the section takes it over. A former body is
    // deleted later.
    void setBody(QWidget* body);
    QWidget* body() const { return body_; }

    // Opens or closes: with motion when `animated` and the section is on
    // screen, else at once.
    void setOpen(bool open, bool animated = true);
    // Where it is going.
    bool isOpen() const { return open_; }
    // How far open it is now, 0 to 1 on the curve.
    double openness() const { return openness_.value(); }
    // The chevron's turn now, in degrees: 0 closed, 90 open.
    double chevronAngle() const { return 90 * openness(); }
    // The body's opacity now.
    double bodyOpacity() const { return openness(); }
    bool isMoving() const { return openness_.isMoving(); }
    // Lands on the end of a movement under way.
    void finish() { openness_.finish(); }

    // The body's full height at the given width.
    int fullHeight(int width) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

signals:
    // A frame of the movement, or a change: chevrons repaint.
    void moved();
    // The movement ended, open or closed.
    void settled(bool open);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void frame();
    void placeBody();
    bool isOnScreen() const;
    void reveal(bool shown);

    bool open_;
    bool wasMoving_ = false;
    // A child of the section; forgotten when it goes. Guarded pointers, not
    // a handler on the body's destruction: bodies go with the base class,
    // after this part is gone, and a former body may still be waiting for
    // its deferred deletion then.
    QPointer<QWidget> body_;
    QPointer<QGraphicsOpacityEffect> fade_;
    MotionValue openness_;
};

} // namespace deruzev
