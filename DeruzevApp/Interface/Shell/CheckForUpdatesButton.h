#pragma once

#include "Store/Shell/AppUpdater.h"

#include <QAction>
#include <QPushButton>

namespace deruzev {

// "Check for Updates…": starts the updater when it has not started, then asks
// for a check. Enabled while the updater can check; an updater that cannot
// update at all leaves it greyed with the reason as its tooltip.
class CheckForUpdatesButton : public QPushButton {
    Q_OBJECT
public:
    CheckForUpdatesButton(AppUpdater& updater, const QString& label, QWidget* parent = nullptr);

    // The same as a menu item, owned by `parent`.
    static QAction* action(AppUpdater& updater, const QString& text, QObject* parent);
};

} // namespace deruzev
