#pragma once

#include "Interface/Frame/TabScaffold.h"
#include "Store/Sessions/CleanerStore.h"
#include "Store/Shell/WindowState.h"

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace deruzev {

class FileReveal;
class PanePicker;
class SignatureScanState;

// A tab that shows one of its modules at a time, inside the tab scaffold:
// the pane picker above, the module's pane (or the tab's own view for its
// custom module, or a scan placeholder when the store lists no such module)
// and the module's footer below. The header tells the activity of the pane
// shown; switching panes runs the scaffold's automatic-rescan check for it.
class PanedTabView : public QWidget {
    Q_OBJECT

public:
    // Builds the tab's own view for its custom module (none when the store
    // does not list it).
    using Custom = std::function<QWidget*(const std::optional<CleanerStore::Module>&)>;

    PanedTabView(CleanerStore& store, WindowState& windowState, AppTab tab, std::function<void()> onOpenAccess,
                 std::optional<std::string> customModuleID, Custom custom, ActivityClock clock,
                 std::shared_ptr<FileReveal> reveal, std::function<SignatureScanState*()> signatureScan = {},
                 QWidget* parent = nullptr);

    // The pane chosen (or the tab's first module), and the store's row for it.
    std::optional<std::string> paneID() const;
    std::optional<CleanerStore::Module> module() const;

    TabScaffold* scaffold() const { return scaffold_; }
    PanePicker* picker() const { return picker_; }

    // The tab's own view stays when the store's row of its module comes or
    // goes (it is built again only when the pane changes).
    void keepCustomViewWhileModuleChanges();

    // The symbol of a tab's scan placeholder.
    static QString restingSymbolName(AppTab tab);

private:
    // What the content and footer are built for; rebuilt only when it changes.
    struct Shown {
        std::optional<std::string> paneID;
        bool hasModule = false;
        friend bool operator==(const Shown&, const Shown&) = default;
    };
    void update();

    CleanerStore& store_;
    WindowState& windowState_;
    AppTab tab_;
    std::function<void()> onOpenAccess_;
    std::shared_ptr<FileReveal> reveal_;
    Timers& timers_;
    std::optional<std::string> customModuleID_;
    Custom custom_;
    // The process's one signature scan, asked for when a security pane shows.
    std::function<SignatureScanState*()> signatureScan_;
    PanePicker* picker_;
    TabScaffold* scaffold_;
    std::optional<Shown> shown_;
    bool customFollowsModule_ = true;
};

} // namespace deruzev
