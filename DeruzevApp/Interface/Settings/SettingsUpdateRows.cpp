#include "Interface/Settings/SettingsUpdateRows.h"

#include "Interface/Settings/AutomaticUpdateChecksSwitch.h"
#include "Interface/Settings/AutomaticUpdateInstallsSwitch.h"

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
