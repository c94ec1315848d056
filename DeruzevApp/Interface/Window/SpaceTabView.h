#pragma once

#include "Interface/Cleanup/PanedTabView.h"
#include "Interface/DiskMap/DiskMapModuleView.h"

namespace deruzev {

class DiskMapModel;
class Preferences;

// What the disk map's page borrows from the application. The model is
// asked for when a page is built (the application makes it on first use);
// without one the pane shows the scan placeholder.
struct SpaceDiskMapParts {
    std::function<DiskMapModel*()> model;
    Preferences* preferences = nullptr;
    DiskMapModuleView::Reveal reveal;
    DiskMapModuleView::ChooseFolder chooseFolder;
    TreemapTiles::LayoutRunner layoutRunner;
};

// The Space tab: a paned tab over the disk map, drawn by the disk-map view
// (or a scan placeholder while the store lists no disk-map module), and the
// large-and-duplicate files as a standard module pane with its footer.
class SpaceTabView : public PanedTabView {
    Q_OBJECT

public:
    using DiskMapParts = SpaceDiskMapParts;

    SpaceTabView(CleanerStore& store, WindowState& windowState, std::function<void()> onOpenAccess, ActivityClock clock,
                 std::shared_ptr<FileReveal> reveal, DiskMapParts diskMap = {}, QWidget* parent = nullptr);

    // The module the tab draws itself.
    static std::string diskMapModuleID();
};

} // namespace deruzev
