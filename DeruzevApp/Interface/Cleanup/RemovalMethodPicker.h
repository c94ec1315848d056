#pragma once

#include "Store/CleanerStore.h"

#include <QWidget>

namespace deruzev {

class SegmentedControl;

// Switches the plan under review between the Trash and permanent deletion:
// two segments, Trash first, the selected one the store's planned method;
// picking one asks the store to plan again. It shows only when some entry
// of the plan takes the picked method (RemovalPlan::followsPreference), so
// it never shows a method the entries do not take; it is disabled while a
// cleanup runs.
class RemovalMethodPicker : public QWidget {
    Q_OBJECT

public:
    RemovalMethodPicker(CleanerStore& store, const duruzivoza::RemovalPlan& plan, QWidget* parent = nullptr);

    void setPlan(const duruzivoza::RemovalPlan& plan);
    // Whether the plan gives it anything to show.
    static bool showsFor(const duruzivoza::RemovalPlan& plan);

    // The two segments, Trash first, drawn by the shared segmented control.
    SegmentedControl* control() const { return control_; }
    static int segmentIndex(duruzivoza::RemovalPreference method);

private:
    void refresh();

    CleanerStore& store_;
    bool shows_ = false;
    SegmentedControl* control_;
};

} // namespace deruzev
