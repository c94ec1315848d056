#pragma once

#include "Interface/Design/Components.h"

namespace deruzev {

class CleanerStore;
class WindowState;

// "Report a Problem…": presents the problem report in the main window and
// shows the window. Enabled only while no cleanup is planned, running or
// finished.
class ReportProblemButton : public CapsuleButton {
    Q_OBJECT
public:
    ReportProblemButton(CleanerStore& store, WindowState& windowState, QWidget* parent = nullptr);

    static bool isAvailable(const CleanerStore& store);
    // What choosing it does, wherever it is chosen from.
    static void present(WindowState& windowState);
};

} // namespace deruzev
