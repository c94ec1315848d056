#pragma once

#include "CleanerStore.h"

#include <QWidget>

class QAbstractButton;
class QButtonGroup;

namespace deruzev {

// Switches the plan under review between the Trash and permanent deletion:
// two segments, Trash first, the selected one the store's planned method;
// picking one asks the store to plan again. It shows nothing when the plan
// neither moves anything to the Trash nor deletes anything, and is disabled
// while a cleanup runs.
class RemovalMethodPicker : public QWidget {
    Q_OBJECT

public:
    RemovalMethodPicker(CleanerStore& store, const duruzivoza::RemovalPlan& plan, QWidget* parent = nullptr);

    void setPlan(const duruzivoza::RemovalPlan& plan);
    // Whether the plan gives it anything to show.
    static bool showsFor(const duruzivoza::RemovalPlan& plan);

    QAbstractButton* segment(duruzivoza::RemovalPreference method) const;

private:
    void refresh();

    CleanerStore& store_;
    bool shows_ = false;
    QButtonGroup* group_;
};

} // namespace deruzev
