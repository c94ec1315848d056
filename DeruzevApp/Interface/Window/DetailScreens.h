#pragma once

#include "Interface/Frame/TabScaffold.h"
#include "Interface/Window/SpaceTabView.h"
#include "Store/Applications/InstalledApplicationIndex.h"
#include "Store/Memory/DockerMemoryWatch.h"
#include "Store/Sessions/CleanerStore.h"
#include "Store/Shell/WindowState.h"

#include <QWidget>
#include <functional>

namespace deruzev {

class FileReveal;
class LiveGaugeClock;
class MaintenanceModel;
class NetworkModel;
class UserDefaults;
class SignatureScanState;

// What the screens of the main window's detail area are built from.
struct DetailScreenParts {
    CleanerStore* store = nullptr;
    WindowState* windowState = nullptr;
    // Selects the access page.
    std::function<void()> onOpenAccess{};
    // The screens' clock; its timers run every loop and motion of them.
    ActivityClock clock;
    // Shows a file in the file manager (history, cleanup rows, applications).
    std::shared_ptr<FileReveal> reveal{};
    // What the Space tab's disk map borrows.
    SpaceTabView::DiskMapParts diskMap{};
    // The user's settings, for notes on switched-off modules.
    const Preferences* preferences = nullptr;
    // The process's one signature scan and the maintenance model, built on
    // first use.
    std::function<SignatureScanState*()> signatureScan{};
    std::function<MaintenanceModel*()> maintenance{};
    // Builds the access page; without it the page is a placeholder.
    std::function<QWidget*()> access{};
    // The traffic model, built on first use.
    std::function<NetworkModel*()> network{};
    // The same settings where a screen writes them (the overview's saved
    // routine, the uninstall targets); without them the overview saves no
    // routine.
    Preferences* writablePreferences = nullptr;
    // The Applications tab's uninstaller: the installed-application index
    // (built on first use), where the picker keeps its order and the settings
    // window. Without the writable settings and the index the tab shows the
    // uninstaller as a plain module pane.
    std::function<InstalledApplicationIndex*()> applicationIndex{};
    UserDefaults* defaults = nullptr;
    // Starts a reading of the container engine's memory (the memory tab).
    DockerMemoryWatch::Reader readDocker{};
    // This program's own application, which the uninstaller never offers.
    InstalledApplicationIndex::OwnApplication ownApplication{};
    std::function<void()> openSettings{};
    // The live gauge clock of the overview's gauge row and the memory tab's
    // status grid, built on first use.
    std::function<LiveGaugeClock*()> gaugeClock{};
};

// The screen of a sidebar selection, built anew at every call (the caller
// owns it). Tabs with several modules are paned tabs, the Space tab is its
// own; screens still to come are placeholders in the scaffold of their tab.
QWidget* makeDetailScreen(const SidebarSelection& selection, const DetailScreenParts& parts);

} // namespace deruzev
