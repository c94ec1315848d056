#pragma once

#include <QAbstractButton>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;

namespace deruzev {

// A switch drawn as a capsule with a knob, tinted with the accent when on.
class SwitchToggle : public QAbstractButton {
    Q_OBJECT
public:
    explicit SwitchToggle(QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The onboarding card's row with a switch: the title, the detail below it in
// caption size when there is one (wrapping, never cut), and the switch at the
// trailing edge. The switch writes through `write` and nothing else; the
// owner sets the shown value with setOn.
class CardSwitchRow : public QWidget {
    Q_OBJECT
public:
    CardSwitchRow(const QString& title, std::optional<QString> detail, bool isOn, std::function<void(bool)> write,
                  QWidget* parent = nullptr);

    void setOn(bool on);
    bool isOn() const;
    void setDetail(std::optional<QString> detail);
    SwitchToggle& toggle() const { return *toggle_; }
    // Null without a detail.
    QLabel* detailLabel() const { return detail_; }

private:
    SwitchToggle* toggle_;
    QLabel* detail_ = nullptr;
    std::function<void(bool)> write_;
};

} // namespace deruzev
