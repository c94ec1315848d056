#pragma once

class QVBoxLayout;
class QWidget;

namespace deruzev {

class AppUpdater;

// The rows of the General tab's Updates section: the automatic-check and
// automatic-install switches of the updater. (Slot: filled in once the update
// switches exist; until then the section holds only its header.)
void addUpdateRows(QVBoxLayout& section, AppUpdater* updater, QWidget* parent);

} // namespace deruzev
