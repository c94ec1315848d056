#pragma once

#include "Store/Sessions/CleanerStore.h"

#include <QWidget>
#include <functional>

class QLabel;
class QAbstractButton;

namespace deruzev {

class SymbolGlyph;

// A module's state told in one card-like line: a symbol, a sentence that
// wraps rather than being cut, and a small action where one exists (open the
// access settings, start the container engine's application). It keeps no
// state; the host gives it the module's row again on every change.
class ModuleStateLine : public QWidget {
    Q_OBJECT

public:
    ModuleStateLine(CleanerStore& store, const CleanerStore::Module& module, std::function<void()> onOpenAccess,
                    QWidget* parent = nullptr);

    void setModule(const CleanerStore::Module& module);

    QString symbolName() const;
    QString sentence() const;
    // Hidden when the state offers no action.
    QAbstractButton* actionButton() const { return action_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CleanerStore& store_;
    std::function<void()> onOpenAccess_;
    std::function<void()> perform_;
    SymbolGlyph* symbol_;
    QLabel* sentence_;
    QAbstractButton* action_;
};

} // namespace deruzev
