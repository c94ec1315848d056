#pragma once

#include "CleanerStore.h"

#include <QWidget>
#include <functional>
#include <string>

class QLabel;

namespace deruzev {

// One module shown as the pane of a paned tab. For now it tells the module's
// title, its state and how many rows it found; the module's full page (its
// summary strip, state and groups) takes its place later.
class ModulePane : public QWidget {
    Q_OBJECT

public:
    ModulePane(CleanerStore& store, std::string moduleID, std::function<void()> onOpenAccess,
               QWidget* parent = nullptr);

    const std::string& moduleID() const { return moduleID_; }
    QString summaryText() const;

private:
    void refresh();

    CleanerStore& store_;
    std::string moduleID_;
    std::function<void()> onOpenAccess_;
    QLabel* title_;
    QLabel* summary_;
};

} // namespace deruzev
