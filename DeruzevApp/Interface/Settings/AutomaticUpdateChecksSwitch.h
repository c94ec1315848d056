#pragma once

#include "Store/Shell/AppUpdater.h"

#include <QWidget>

class QAbstractButton;
class QCheckBox;
class QLabel;

namespace deruzev {

class CardSwitchRow;

// The scheduled-checks switch, as a settings form row (a toggle and, below
// it, the detail line) or as the onboarding card's row. The detail line names
// the feed's host; for an updater that cannot update it is the reason, and the
// switch stays off and greyed.
class AutomaticUpdateChecksSwitch : public QWidget {
    Q_OBJECT
public:
    enum class Arrangement { form, card };

    AutomaticUpdateChecksSwitch(Arrangement arrangement, AppUpdater& updater, QWidget* parent = nullptr);

    Arrangement arrangement() const { return arrangement_; }
    bool isOn() const;
    bool isSwitchEnabled() const;
    // The detail line shown; empty without one.
    QString detailText() const;
    // The switch itself, as the user presses it.
    QAbstractButton& toggle() const;

private:
    void update();

    Arrangement arrangement_;
    AppUpdater* updater_;
    QCheckBox* formToggle_ = nullptr;
    QLabel* formDetail_ = nullptr;
    CardSwitchRow* card_ = nullptr;
};

} // namespace deruzev
