#pragma once

class QVBoxLayout;
class QWidget;

namespace deruzev {

class AppUpdater;

// The rows of the General tab's Updates section: the automatic-check switch
// in its form arrangement and the automatic-install switch. Nothing without
// an updater.
void addUpdateRows(QVBoxLayout& section, AppUpdater* updater, QWidget* parent);

} // namespace deruzev
