#pragma once

#include "Interface/Design/TokenLabel.h"
#include "Store/CleanerStore.h"

namespace deruzev {

// The number of items a module still being scanned has found so far; takes
// no space at all before the first item.
class RunningCount : public TokenLabel {
    Q_OBJECT

public:
    explicit RunningCount(const CleanerStore::Module& module, QWidget* parent = nullptr);

    void setModule(const CleanerStore::Module& module);
    bool isShown() const { return shown_; }

private:
    bool shown_ = false;
};

} // namespace deruzev
