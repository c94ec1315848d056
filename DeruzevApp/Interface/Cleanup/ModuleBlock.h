#pragma once

#include "Interface/Cleanup/ModuleGroupsList.h"
#include "Interface/Design/DesignTokens.h"
#include "Store/CleanerStore.h"

#include <QWidget>
#include <functional>
#include <optional>
#include <string>

class QLabel;

namespace deruzev {

class MonoLabel;
class RunningCount;

// One module inside a scrolling tab: a header line (the module's label and a
// caption with its reclaimable bytes, its item count, or the running count
// while it is scanned), then its groups in the compact list. It follows the
// store.
class ModuleBlock : public QWidget {
    Q_OBJECT

public:
    // `tabTint` colours the label of a module id that is no known scan module.
    ModuleBlock(CleanerStore& store, const CleanerStore::Module& module, std::optional<std::string> focusedGroupID,
                std::function<void()> onOpenAccess, GroupCardFactory makeCard, AppearanceColor tabTint,
                QWidget* parent = nullptr);

    const std::string& moduleID() const { return moduleID_; }
    void setFocusedGroupID(std::optional<std::string> groupID);

    // The caption as shown (empty when it shows nothing or the running count).
    QString caption() const;
    RunningCount* runningCount() const { return running_; }
    MonoLabel* label() const { return label_; }
    const AppearanceColor& labelTint() const { return tint_; }
    ModuleGroupsList* groupsList() const { return list_; }

    // The caption's text for a module: nothing while scanning, stopped or
    // blocked (the running count stands there while scanning).
    static std::optional<std::string> captionText(const CleanerStore::Module& module);

    void refresh();

private:
    CleanerStore& store_;
    std::string moduleID_;
    AppearanceColor tint_;
    MonoLabel* label_;
    QLabel* caption_;
    RunningCount* running_;
    ModuleGroupsList* list_;
};

} // namespace deruzev
