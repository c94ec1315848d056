#pragma once

#include "Store/Shell/AppUpdater.h"

#include <QWidget>

class QAbstractButton;
class QCheckBox;

namespace deruzev {

// The automatic-installs switch: usable only while scheduled checks are on
// and the updater allows automatic updates at all.
class AutomaticUpdateInstallsSwitch : public QWidget {
    Q_OBJECT
public:
    explicit AutomaticUpdateInstallsSwitch(AppUpdater& updater, QWidget* parent = nullptr);

    bool isOn() const;
    bool isSwitchEnabled() const;
    QAbstractButton& toggle() const;

private:
    void update();

    AppUpdater* updater_;
    QCheckBox* toggle_;
};

} // namespace deruzev
