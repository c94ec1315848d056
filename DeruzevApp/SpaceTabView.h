#pragma once

#include "PanedTabView.h"

namespace deruzev {

// The Space tab: a paned tab over the disk map, drawn by the disk-map view
// (or a scan placeholder while the store lists no disk-map module), and the
// large-and-duplicate files as a standard module pane with its footer.
class SpaceTabView : public PanedTabView {
    Q_OBJECT

public:
    SpaceTabView(CleanerStore& store, WindowState& windowState, std::function<void()> onOpenAccess,
                 ActivityClock clock = {}, QWidget* parent = nullptr);

    // The module the tab draws itself.
    static std::string diskMapModuleID();
};

} // namespace deruzev
