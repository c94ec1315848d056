#pragma once

#include "Store/Sessions/CleanerStore.h"

#include <QWidget>
#include <functional>

class QLabel;

namespace deruzev {

class CapsuleButton;
class SymbolGlyph;

// The full-size explanation that stands in for a module with no groups to
// show: still scanning, stopped, not available here (with a way to start the
// container engine's application where it is installed), waiting for a
// permission, or nothing found. It keeps no state: the host gives it the
// module's row again whenever the store changes, and the recovery offer is
// looked up afresh each time.
class ModuleStateView : public QWidget {
    Q_OBJECT

public:
    ModuleStateView(CleanerStore& store, const CleanerStore::Module& module, std::function<void()> onOpenAccess,
                    QWidget* parent = nullptr);

    void setModule(const CleanerStore::Module& module);

    QString title() const;
    QString symbolName() const;
    QString description() const;
    // The one action button; hidden when the state offers none.
    CapsuleButton* actionButton() const { return action_; }

private:
    CleanerStore& store_;
    std::function<void()> onOpenAccess_;
    std::function<void()> perform_;
    SymbolGlyph* symbol_;
    QLabel* title_;
    QLabel* description_;
    CapsuleButton* action_;
};

} // namespace deruzev
