#pragma once

#include "Model/RemovalPreference.h"
#include "Removal/RemovalPlan.h"
#include "Store/Sessions/CleanerStore.h"

#include <QWidget>

class QLabel;

namespace deruzev {

class SegmentedControl;

// Switches the plan under review between the Trash and permanent deletion:
// two segments, Trash first, the selected one the store's planned method;
// picking one asks the store to plan again. It shows whenever the plan moves
// something to the Trash or deletes something; when no entry takes the picked
// method (RemovalPlan::followsPreference) its segments are disabled and a line
// below says why. It is disabled while a cleanup runs.
class RemovalMethodPicker : public QWidget {
    Q_OBJECT

public:
    RemovalMethodPicker(CleanerStore& store, const duruzivoza::RemovalPlan& plan, QWidget* parent = nullptr);

    void setPlan(const duruzivoza::RemovalPlan& plan);
    // Whether the plan gives it anything to show.
    static bool showsFor(const duruzivoza::RemovalPlan& plan);

    // The two segments, Trash first, drawn by the shared segmented control.
    SegmentedControl* control() const { return control_; }
    // The line that says why picking changes nothing; hidden when it does.
    QLabel* fixedReason() const { return fixedReason_; }
    static int segmentIndex(duruzivoza::RemovalPreference method);

private:
    void refresh();

    CleanerStore& store_;
    bool shows_ = false;
    bool follows_ = false;
    SegmentedControl* control_;
    QLabel* fixedReason_ = nullptr;
};

} // namespace deruzev
