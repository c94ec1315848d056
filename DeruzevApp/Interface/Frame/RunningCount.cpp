#include "Interface/Frame/RunningCount.h"

#include "Interface/Design/Components.h"
#include "Store/Sessions/ModuleRow.h"
#include "Store/Text/QtText.h"
#include "Support/Localization.h"

namespace deruzev {

RunningCount::RunningCount(const CleanerStore::Module& module, Timers& timers, QWidget* parent)
    : TokenLabel(QString(), Brand::secondaryLabel(), parent),
      figure_(
          timers,
          [](std::int64_t count) {
              return qtText(duruzivoza::L("ui.item_count.so_far", static_cast<long long>(count)));
          },
          [this] { showFigure(); }) {
    // Tabular digits: the count does not shift as it grows.
    setFont(Typography::monospaced(11));
    figure_.setShownTest([this] { return isVisible(); });
    setModule(module);
}

void RunningCount::setModule(const CleanerStore::Module& module) {
    const bool wasShown = shown_;
    shown_ = module.partialItemCount >= 1;
    if (shown_) {
        // From nothing the first count is shown as it is; later ones count up.
        figure_.setValue(module.partialItemCount, wasShown);
        showFigure();
    } else {
        figure_.setValue(0, false);
        clear();
    }
    // Hidden rather than empty, so it takes no space in a layout.
    setHidden(!shown_);
}

void RunningCount::showFigure() {
    if (shown_) {
        setText(figure_.text());
    }
}

} // namespace deruzev

#include "moc_RunningCount.cpp"
