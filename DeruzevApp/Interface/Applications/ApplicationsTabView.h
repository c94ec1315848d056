#pragma once

#include "Interface/Applications/UninstallerPane.h"
#include "Interface/Cleanup/PanedTabView.h"

#include <functional>

namespace deruzev {

// The Applications tab: a paned tab whose uninstaller pane is the tab's own
// (the picker and its detail), or, while the user switched the uninstaller
// module off, an empty state pointing to the settings. The other panes are
// the tab's modules as every paned tab shows them.
class ApplicationsTabView : public PanedTabView {
    Q_OBJECT

public:
    static constexpr const char* uninstallerID = "uninstaller";

    struct Parts {
        // What the uninstaller pane is built from (store, window state,
        // preferences and index are required).
        UninstallerPane::Parts pane;
        std::function<void()> openSettings{};
        std::function<SignatureScanState*()> signatureScan{};
    };

    ApplicationsTabView(Parts parts, ActivityClock clock, QWidget* parent = nullptr);
};

// The uninstaller pane's place in the tab: the pane, or the off state while
// the module is switched off; it follows the setting.
class UninstallerSlot : public QWidget {
    Q_OBJECT

public:
    UninstallerSlot(UninstallerPane::Parts parts, std::function<void()> openSettings, QWidget* parent = nullptr);

    // The pane while the module is on, else none.
    UninstallerPane* pane() const { return pane_; }
    // The off state while the module is off, else none.
    QWidget* offState() const { return off_; }

private:
    void update();

    UninstallerPane::Parts parts_;
    std::function<void()> openSettings_;
    UninstallerPane* pane_ = nullptr;
    QWidget* off_ = nullptr;
};

} // namespace deruzev
