/*
 * Leaves the section as it is; the casts silence unused-parameter warnings.
 */
#include "Settings/SettingsUpdateRows.h"

namespace deruzev {

void addUpdateRows(QVBoxLayout& section, AppUpdater* updater, QWidget* parent) {
    (void)section;
    (void)updater;
    (void)parent;
}

} // namespace deruzev
