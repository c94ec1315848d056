#pragma once

#include "Store/Threads/Timers.h"

#include <QAbstractButton>
#include <chrono>
#include <functional>
#include <optional>

class QStackedLayout;

namespace deruzev {

// The state of one two-press confirmation. The first press arms; a later
// press confirms only when at least `settle` has passed since the arming
// press. A press sooner than that changes nothing (the arming time stays), so
// a double-click can arm but never confirm.
struct TwoStepPress {
    enum class Outcome { armed, tooEarly, confirmed };

    bool isArmed = false;
    std::optional<Timers::Clock::time_point> armedAt;
    std::chrono::milliseconds settle{0};

    Outcome press(Timers::Clock::time_point now);
    void disarm();

    // The platform's double-click interval, read now (400 ms without a display).
    static std::chrono::milliseconds platformSettle();

    bool operator==(const TwoStepPress&) const = default;
};

// A row action that ends something (a process, an application, the container
// engine) without a dialog: two presses, the second no sooner than the
// double-click interval after the first. Unconfirmed, it disarms 3 s after its
// last press, and at once when it leaves the screen. It has no look of its
// own: the caller gives the face at rest and the face while armed.
class ConfirmingButton : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds disarmDelay{3000};

    // `settle` defaults to the platform's double-click interval, read now: a
    // later change of that setting reaches buttons made after it.
    ConfirmingButton(std::function<void()> action, QWidget* label, QWidget* armed, QWidget* parent, Timers& timers,
                     std::optional<std::chrono::milliseconds> settle = std::nullopt);
    ~ConfirmingButton() override;

    const TwoStepPress& presses() const { return presses_; }
    bool isArmed() const { return presses_.isArmed; }
    // The face on show now.
    QWidget* face() const;

    // One press, as a click makes it.
    void press();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void disarmLater();
    void showFace(bool animated);

    std::function<void()> action_;
    QWidget* label_;
    QWidget* armed_;
    QStackedLayout* faces_;
    Timers& timers_;
    TwoStepPress presses_;
    Timers::Handle disarming_ = 0;
};

// The armed face for ending a process: a chip reading "End?" in the danger tint.
QWidget* makeArmedEndChip(QWidget* parent = nullptr);

} // namespace deruzev
