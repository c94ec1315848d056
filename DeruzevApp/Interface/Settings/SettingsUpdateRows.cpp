#include "Interface/Settings/SettingsUpdateRows.h"

#include "Interface/Shell/AutomaticUpdateChecksSwitch.h"
#include "Interface/Shell/AutomaticUpdateInstallsSwitch.h"

#include <QVBoxLayout>

namespace deruzev {

void addUpdateRows(QVBoxLayout& section, AppUpdater* updater, QWidget* parent) {
    if (!updater) {
        return;
    }
    section.addWidget(
        new AutomaticUpdateChecksSwitch(AutomaticUpdateChecksSwitch::Arrangement::form, *updater, parent));
    section.addWidget(new AutomaticUpdateInstallsSwitch(*updater, parent));
}

} // namespace deruzev
