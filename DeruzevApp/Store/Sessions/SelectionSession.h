#pragma once

#include "Model/CleanupItem.h"
#include "Store/Sessions/ModuleGroup.h"
#include "Store/Sessions/ModuleRow.h"

#include <QObject>
#include <functional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

namespace deruzev {

// The rows the user chose for removal and the locked rows the user
// unlocked: chosen one by one, a group at a time, or by a routine. Scans and
// removals change the choice as rows land and go (see ScanSession).
class SelectionSession : public QObject {
    Q_OBJECT
    Q_PROPERTY(std::unordered_set<std::string> selectedItemIDs READ selectedItemIDs NOTIFY selectedItemIDsChanged)
    Q_PROPERTY(std::unordered_set<std::string> unlockedItemIDs READ unlockedItemIDs NOTIFY unlockedItemIDsChanged)

public:
    // The groups of every row of a dimension, in display order.
    using GroupsOf = std::function<std::vector<ModuleGroup>(duruzivoza::ResourceDimension)>;

    explicit SelectionSession(GroupsOf groups, QObject* parent = nullptr);
    ~SelectionSession() override;

    const std::unordered_set<std::string>& selectedItemIDs() const { return selectedItemIDs_; }
    const std::unordered_set<std::string>& unlockedItemIDs() const { return unlockedItemIDs_; }
    bool isSelected(const duruzivoza::CleanupItem& item) const { return selectedItemIDs_.contains(item.id); }

    // Notes are never selectable, nor rows a plan would not carry out; a
    // locked row only once the user unlocked it.
    bool canSelect(const duruzivoza::CleanupItem& item) const;
    // Deselects a selected row whatever it has become; selects one that can be.
    void toggle(const duruzivoza::CleanupItem& item);
    // Lets a locked row be selected (until the next full scan); does not select it.
    void unlock(const duruzivoza::CleanupItem& item);
    // On: selects every selectable row of the group. Off: deselects them all.
    void setSelection(bool isOn, const ModuleGroup& group);
    // The groups of the dimension holding a selected row: what a routine saves.
    std::set<std::string> selectedGroupIDs(duruzivoza::ResourceDimension dimension) const;
    // Makes the routine's groups the dimension's whole selection; groups the
    // dimension does not list are ignored, other dimensions keep theirs.
    void applyRoutine(const std::set<std::string>& groupIDs, duruzivoza::ResourceDimension dimension);
    // The titles of the routine's groups, in group order.
    std::vector<std::string> routineGroupTitles(const std::set<std::string>& groupIDs,
                                                duruzivoza::ResourceDimension dimension) const;

    // What scans and removals do to the choice.
    //
    // A full scan begins: the rows listed so far are neither chosen nor unlocked.
    void forget(const std::unordered_set<std::string>& listedIDs);
    // A row landed: its rows outside `keptIDs` lose their choice, and, when
    // `preselects`, those of them a plan would carry out at risk `on` are chosen.
    void adopt(const ModuleRow& row, const std::unordered_set<std::string>& keptIDs, bool preselects);
    // Rows acted on by a removal, or gone, are no longer chosen.
    void deselect(const std::set<std::string>& itemIDs);

    void setSelectedItemIDsForTesting(std::unordered_set<std::string> ids);
    void setUnlockedItemIDsForTesting(std::unordered_set<std::string> ids);

signals:
    void selectedItemIDsChanged();
    void unlockedItemIDsChanged();

private:
    GroupsOf groups_;
    std::unordered_set<std::string> selectedItemIDs_;
    std::unordered_set<std::string> unlockedItemIDs_;
};

} // namespace deruzev
