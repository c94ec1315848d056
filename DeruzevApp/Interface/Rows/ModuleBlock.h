#pragma once

#include "Interface/Design/DesignTokens.h"
#include "Store/Sessions/CleanerStore.h"
#include "Store/Threads/Timers.h"

#include <QWidget>
#include <functional>
#include <optional>
#include <string>

class QLabel;

namespace deruzev {

class MonoLabel;
class RunningCount;

// The group cards under a block's header, as the screen that shows the block
// made them: the widget, and how it moves its focus to another group (none:
// it keeps the first focus).
struct ModuleGroupCards {
    QWidget* widget = nullptr;
    std::function<void(std::optional<std::string> groupID)> setFocusedGroupID;
};

// Makes the group cards of a module, focused on `focusedGroupID`; the cards
// follow the store by themselves.
using GroupCardsMaker =
    std::function<ModuleGroupCards(const CleanerStore::Module& module, std::optional<std::string> focusedGroupID)>;

// One module inside a scrolling tab: a header line (the module's label and a
// caption with its reclaimable bytes, its item count, or the running count
// while it is scanned), then its group cards, made by the screen's maker. It
// follows the store.
class ModuleBlock : public QWidget {
    Q_OBJECT

public:
    // `tabTint` colours the label of a module id that is no known scan module.
    ModuleBlock(CleanerStore& store, const CleanerStore::Module& module, std::optional<std::string> focusedGroupID,
                const GroupCardsMaker& makeGroupCards, AppearanceColor tabTint, Timers& timers,
                QWidget* parent = nullptr);

    const std::string& moduleID() const { return moduleID_; }
    void setFocusedGroupID(std::optional<std::string> groupID);

    // The caption as shown (empty when it shows nothing or the running count).
    QString caption() const;
    RunningCount* runningCount() const { return running_; }
    MonoLabel* label() const { return label_; }
    const AppearanceColor& labelTint() const { return tint_; }
    // The group cards the maker made (null when it made none).
    QWidget* groupCards() const { return cards_.widget; }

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
    ModuleGroupCards cards_;
};

} // namespace deruzev
