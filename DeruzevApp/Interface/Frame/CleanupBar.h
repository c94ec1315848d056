#pragma once

#include "Store/Sessions/CleanupPromise.h"
#include "Store/Sessions/SelectionCount.h"

#include <QWidget>
#include <functional>

class QLabel;

namespace deruzev {

class CapsuleButton;

// The bottom bar under a selection: how many of the listed items are
// selected, and the one prominent action (clean, uninstall, or quit and
// uninstall) with what it would reclaim.
class CleanupBar : public QWidget {
    Q_OBJECT

public:
    // quitAndUninstall asks the application to quit first; endAndUninstall
    // ends it first (none of its windows can be asked).
    enum class Verb { clean, uninstall, quitAndUninstall, endAndUninstall };
    static constexpr int minimumButtonWidth = 140;

    CleanupBar(SelectionCount selection, CleanupPromise promise, Verb verb, bool isEnabled,
               std::function<void()> action, QWidget* parent = nullptr);

    void setState(SelectionCount selection, CleanupPromise promise, Verb verb, bool isEnabled);

    // The button's text for a promise and verb (first match of the rules wins).
    static QString buttonText(const CleanupPromise& promise, Verb verb);
    // Whether the button can be pressed.
    static bool isButtonEnabled(const CleanupPromise& promise, Verb verb, bool isEnabled);

    QString countText() const;
    CapsuleButton* button() const { return button_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* count_;
    CapsuleButton* button_;
    std::function<void()> action_;
};

} // namespace deruzev
