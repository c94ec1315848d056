#pragma once

#include "Interface/Cleanup/ModuleGroupsList.h"
#include "Model/CleanupItem.h"
#include "Store/Sessions/CleanerStore.h"

#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QScrollArea;

namespace deruzev {

class CleanupBar;

// The uninstaller pane's detail while its leftovers row is chosen: what
// applications already gone left behind, as the uninstaller module found it,
// with the cleanup bar over those leftovers. Only the leftovers group's items
// are counted and cleaned; other groups handed in (the notes) are only shown.
// It holds no state of its own and follows the store.
class LeftoversDetail : public QWidget {
    Q_OBJECT

public:
    static constexpr const char* moduleID = "uninstaller";

    // `groups` picks the module's groups to list (the pane's leftovers and
    // notes groups); `onOpenAccess` is handed on to the groups list.
    LeftoversDetail(CleanerStore& store, ModuleGroupsList::Groups groups, std::function<void()> onOpenAccess,
                    Timers& timers, QWidget* parent = nullptr);

    // The items of the leftovers groups among `groups`, in group order.
    static std::vector<duruzivoza::CleanupItem> leftoverItems(const std::vector<CleanerStore::Group>& groups);

    // The uninstaller module as the store holds it, if any.
    std::optional<CleanerStore::Module> module() const;
    std::vector<duruzivoza::CleanupItem> items() const;

    ModuleGroupsList* groupsList() const { return list_; }
    CleanupBar* bar() const { return bar_; }

private:
    void refresh();
    void plan();

    CleanerStore& store_;
    Timers& timers_;
    ModuleGroupsList::Groups groups_;
    std::function<void()> onOpenAccess_;
    QWidget* column_;
    ModuleGroupsList* list_ = nullptr;
    CleanupBar* bar_;
};

} // namespace deruzev
