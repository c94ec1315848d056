#include "SpaceTabView.h"

#include "DiskMap/DiskMapModuleView.h"
#include "ScanModule.h"
#include "ScanPlaceholder.h"

namespace deruzev {

std::string SpaceTabView::diskMapModuleID() { return ScanModules::id(ScanModule::diskMap); }

SpaceTabView::SpaceTabView(CleanerStore& store, WindowState& windowState, std::function<void()> onOpenAccess,
                           ActivityClock clock, QWidget* parent)
    : PanedTabView(
          store, windowState, AppTab::space, onOpenAccess, diskMapModuleID(),
          [&store, &windowState, onOpenAccess](const std::optional<CleanerStore::Module>& module) -> QWidget* {
              if (!module) {
                  return new ScanPlaceholder(store, QStringLiteral("internaldrive"));
              }
              return new DiskMapModuleView(
                  *module,
                  [&windowState](const std::string& moduleID, const std::optional<std::string>& groupID) {
                      windowState.open(moduleID, groupID);
                  },
                  onOpenAccess);
          },
          std::move(clock), parent) {}

} // namespace deruzev
