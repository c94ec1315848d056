#pragma once

#include "Interface/Design/TokenLabel.h"
#include "Interface/Motion/CountingFigure.h"
#include "Store/Sessions/CleanerStore.h"

namespace deruzev {

// The number of items a module still being scanned has found so far; takes
// no space at all before the first item. A new count counts up to itself as
// the other counting figures do (at once when the user wants less motion);
// the first count after none is shown at once.
class RunningCount : public TokenLabel {
    Q_OBJECT

public:
    RunningCount(const CleanerStore::Module& module, Timers& timers, QWidget* parent = nullptr);

    void setModule(const CleanerStore::Module& module);
    bool isShown() const { return shown_; }
    // The count shown now, and whether it is still counting.
    std::int64_t shownCount() const { return figure_.shownValue(); }
    bool isCounting() const { return figure_.isMoving(); }

private:
    void showFigure();

    bool shown_ = false;
    CountingFigure figure_;
};

} // namespace deruzev
