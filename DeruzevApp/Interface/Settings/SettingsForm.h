#pragma once

#include "Interface/Design/DesignTokens.h"
#include "Interface/Design/TokenLabel.h"

#include <QCheckBox>
#include <QScrollArea>
#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QVBoxLayout;

namespace deruzev {

class Disclosure;
class Timers;

// A text that wraps onto as many lines as its width needs: it asks its
// layout for one line's height at least, never for its height at its narrowest.
class WrappingLabel : public TokenLabel {
    Q_OBJECT
public:
    WrappingLabel(const QString& text, AppearanceColor colour, QWidget* parent);
    QSize minimumSizeHint() const override;
};

// A setting's switch: its title on the leading side (wrapping when narrow),
// an optional symbol before it, and the painted track and knob at the
// trailing edge. Assistive technology hears a check box named by its title.
// Only a press by the user emits `clicked`.
class SettingsSwitch : public QCheckBox {
    Q_OBJECT
public:
    static constexpr int trackWidth = 32, trackHeight = 18;

    SettingsSwitch(const QString& title, std::optional<QString> symbol, QWidget* parent);

    // Shows `on` without announcing a click.
    void showOn(bool on);

    QRect trackRect() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& position) const override;

private:
    QRect titleRect(int width) const;

    std::optional<QString> symbol_;
};

// A titled choice: the title on the leading side, a drop-down on the trailing.
class SettingsPicker : public QWidget {
    Q_OBJECT
public:
    SettingsPicker(const QString& title, QWidget* parent);

    void addChoice(const QString& text, const QVariant& value);
    void addSeparator();
    // Selects the choice holding `value` without announcing it.
    void select(const QVariant& value);
    QVariant value() const;
    QComboBox* box() const { return box_; }

signals:
    // The user chose a value.
    void chosen(const QVariant& value);

private:
    QLabel* title_;
    QComboBox* box_;
};

// A settings tab's content: grouped sections, one below the other, in a
// scroll area that scrolls vertically and never sideways (every text wraps).
class SettingsForm : public QScrollArea {
    Q_OBJECT
public:
    explicit SettingsForm(QWidget* parent = nullptr);

    // A new section with an optional header; rows go into the answered layout
    // (whose widget is the section's surface).
    QVBoxLayout* addSection(const std::optional<QString>& header = std::nullopt);
    // A widget of its own between the sections (a callout brings its own surface).
    void addWidget(QWidget* widget);
    // A caption-sized secondary line that wraps and is never cut.
    static QLabel* detailLine(const QString& text, QWidget* parent);
    // Rows absent from the form take no space: shown or hidden.
    static void setPresent(QWidget* row, bool present);
    // Adds `line` to `rows` and, under it, `row` in a room that opens and
    // closes by moving on `motion` and `timers`: the row fades in or out
    // while its room, the gap above it included, grows or shrinks. Closed at
    // first.
    static Disclosure* addUnfoldingRow(QVBoxLayout* rows, QWidget* line, QWidget* row, const Motion& motion,
                                       Timers& timers);

    QWidget* content() const { return content_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The content as wide as the viewport (a scroll bar coming or going
    // included) and as tall as its texts need at that width.
    void fit();

    QWidget* content_;
    QVBoxLayout* sections_;
};

} // namespace deruzev
