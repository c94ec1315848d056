#pragma once

#include <QObject>
#include <QString>
#include <QWidget>
#include <algorithm>
#include <cstddef>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace deruzev {

// The keyboard of a painted list whose entries hold controls (buttons, headers
// that open), shared by the views that hold one: Up and Down step among the
// controls that can be pressed now, Space or Return presses the one reached.
// From none reached (or one that is gone), Down reaches the first and Up the
// last; at either end the reached one stays. Taking focus with none reached
// reaches the first. It watches the view's key and focus events itself; every
// other key (Tab too) goes on to the view as before.
class ListKeyboardEvents : public QObject {
public:
    explicit ListKeyboardEvents(QWidget& view);

    // Sets the view's accessible name to what the reached control says and
    // tells assistive technology it changed.
    static void announce(QWidget& view, const QString& name);

protected:
    QWidget& view() const { return *view_; }
    bool eventFilter(QObject* watched, QEvent* event) override;

    // One step: +1 down, -1 up.
    virtual void step(int direction) = 0;
    virtual void pressReached() = 0;
    virtual bool hasReached() const = 0;

private:
    QWidget* view_;
};

template <typename Control>
class ListKeyboard final : public ListKeyboardEvents {
public:
    // `controls`: the controls that can be pressed now, in order. `press`:
    // what pressing one does. `described`: after each step of the keyboard,
    // the view tells assistive technology about the reached control.
    ListKeyboard(QWidget& view, std::function<std::vector<Control>()> controls,
                 std::function<void(const Control&)> press, std::function<void()> described)
        : ListKeyboardEvents(view), controls_(std::move(controls)), press_(std::move(press)),
          described_(std::move(described)) {}

    const std::optional<Control>& reached() const { return reached_; }
    // Whether the view draws its focus ring around `control`.
    bool showsFocus(const Control& control) const { return view().hasFocus() && reached_ == control; }
    // Puts the keyboard on a control, or on none, saying nothing.
    void reach(std::optional<Control> control) { reached_ = std::move(control); }
    // A click on `control`: it is reached and pressed.
    void click(const Control& control) {
        reached_ = control;
        view().update();
        press_(control);
    }

protected:
    void step(int direction) override {
        const auto all = controls_();
        if (all.empty()) {
            return;
        }
        const auto at = reached_ ? std::find(all.begin(), all.end(), *reached_) : all.end();
        if (at == all.end()) {
            reached_ = direction > 0 ? all.front() : all.back();
        } else {
            const auto index = std::clamp<std::ptrdiff_t>((at - all.begin()) + direction, 0,
                                                          static_cast<std::ptrdiff_t>(all.size()) - 1);
            reached_ = all[static_cast<std::size_t>(index)];
        }
        described_();
        view().update();
    }
    void pressReached() override {
        if (reached_) {
            // A copy: pressing may move the keyboard.
            const Control control = *reached_;
            press_(control);
        }
    }
    bool hasReached() const override { return reached_.has_value(); }

private:
    std::function<std::vector<Control>()> controls_;
    std::function<void(const Control&)> press_;
    std::function<void()> described_;
    std::optional<Control> reached_;
};

} // namespace deruzev
