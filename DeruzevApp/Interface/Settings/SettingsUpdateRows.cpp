#include "Settings/SettingsUpdateRows.h"

#include "Shell/AutomaticUpdateChecksSwitch.h"
#include "Shell/AutomaticUpdateInstallsSwitch.h"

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
