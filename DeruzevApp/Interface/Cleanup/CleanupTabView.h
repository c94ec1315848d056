#pragma once

#include "Interface/Cleanup/ModuleGroupsList.h"
#include "Interface/Frame/TabScaffold.h"
#include "Store/Cleanup/GroupReference.h"
#include "Store/Sessions/CleanerStore.h"
#include "Store/Shell/WindowState.h"
#include "Store/Threads/Timers.h"

#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace deruzev {

class CleanupBar;
class FileReveal;
class GroupDetailRoute;
class FocusScrollView;
class ModuleBlock;
class Preferences;
class ScanFootnotes;
class SideDetailLayout;

// The main window's cleanup tab: every cleanup module of the last scan as a
// module block in one scrolling column, one group at a time in a side detail
// panel, and the cleanup bar whose button plans a cleanup of the selected
// items of all the tab's modules. It follows the window's pending focus: a
// focus naming one of its modules and a group opens the panel on that group.
class CleanupTabView : public QWidget {
    Q_OBJECT

public:
    using Reference = GroupReference;

    static constexpr double columnWidth = 440;

    CleanupTabView(CleanerStore& store, WindowState& windowState, std::function<void()> onOpenAccess,
                   ActivityClock clock, Timers& timers, std::shared_ptr<FileReveal> reveal,
                   const Preferences* preferences = nullptr, QWidget* parent = nullptr);

    // The panel's width for the available width: the larger of half of it and
    // all of it but the 440-point column and the 12-point gap.
    static double detailWidth(double width);

    // The group chosen for the panel (it may name a group the store does not
    // hold: then the panel stays closed until a result holds it).
    const std::optional<Reference>& detail() const { return detail_; }
    // The module and group `detail` names in the store now.
    std::optional<std::pair<CleanerStore::Module, CleanerStore::Group>> shownGroup() const;
    // Opens the panel on a group, or closes it when that group is shown.
    void toggle(const Reference& reference);
    void closeDetail();

    TabScaffold* scaffold() const { return scaffold_; }
    CleanupBar* bar() const { return bar_; }
    // Set while the store lists a cleanup module.
    SideDetailLayout* detailLayout() const { return layout_; }
    FocusScrollView* scrollView() const { return scroll_; }
    ScanFootnotes* footnotes() const { return footnotes_; }
    std::vector<ModuleBlock*> blocks() const;
    ModuleBlock* block(const std::string& moduleID) const;

    // The route the group cards open and close the panel through.
    GroupDetailRoute* route() const { return route_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::vector<CleanerStore::Module> tabModules() const;
    void update();
    void buildGroupsView();
    void syncBlocks();
    void adoptFocus();
    void setDetail(std::optional<Reference> reference);
    void followDetail();
    std::optional<std::string> focusedGroupID(const std::string& moduleID) const;

    CleanerStore& store_;
    WindowState& windowState_;
    std::function<void()> onOpenAccess_;
    Timers& timers_;
    const Preferences* preferences_;
    TabScaffold* scaffold_;
    CleanupBar* bar_;
    SideDetailLayout* layout_ = nullptr;
    FocusScrollView* scroll_ = nullptr;
    QWidget* list_ = nullptr;
    class QVBoxLayout* listLayout_ = nullptr;
    ScanFootnotes* footnotes_ = nullptr;
    std::map<std::string, ModuleBlock*> blocks_;
    std::vector<std::string> blockOrder_;
    std::optional<Reference> detail_;
    bool wasShown_ = false;
    // What the panel was last built for.
    std::optional<Reference> builtFor_;
    GroupDetailRoute* route_;
};

} // namespace deruzev
