#pragma once

#include <QAbstractButton>
#include <QString>
#include <optional>

namespace deruzev {

// The capsule button looks: primary (filled with the accent), secondary
// (outlined; the whole capsule takes clicks) and destructive (filled with
// Brand::danger, for an action that cannot be taken back).
enum class CapsuleStyle { primary, secondary, destructive };

class CapsuleButton : public QAbstractButton {
    Q_OBJECT

public:
    CapsuleButton(QString text, CapsuleStyle style, QWidget* parent = nullptr);

    CapsuleStyle capsuleStyle() const { return style_; }
    void setCapsuleStyle(CapsuleStyle style);

    // The body's opacity: 0.45 disabled (pressed or not), 0.84 pressed, else 1.
    static double bodyOpacity(bool isEnabled, bool isPressed);

    // A symbol (Symbols' name) before the text, 6 points from it; none by default.
    void setSymbol(std::optional<QString> name);
    const std::optional<QString>& symbol() const { return symbol_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& position) const override;

private:
    CapsuleStyle style_;
    std::optional<QString> symbol_;
};

} // namespace deruzev
