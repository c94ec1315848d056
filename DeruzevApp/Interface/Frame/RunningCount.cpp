#include "Interface/Frame/RunningCount.h"

#include "Interface/Design/Components.h"
#include "Support/Localization.h"

namespace deruzev {

RunningCount::RunningCount(const CleanerStore::Module& module, QWidget* parent)
    : TokenLabel(QString(), Brand::secondaryLabel(), parent) {
    // Tabular digits: the count does not shift as it grows.
    setFont(Typography::monospaced(11));
    setModule(module);
}

void RunningCount::setModule(const CleanerStore::Module& module) {
    shown_ = module.partialItemCount >= 1;
    if (shown_) {
        setText(QString::fromStdString(
            duruzivoza::L("ui.item_count.so_far", static_cast<long long>(module.partialItemCount))));
    } else {
        clear();
    }
    // Hidden rather than empty, so it takes no space in a layout.
    setHidden(!shown_);
}

} // namespace deruzev
