#include "Interface/Window/SpaceTabView.h"

#include "Interface/DiskMap/DiskMapModuleView.h"
#include "Interface/Frame/ScanPlaceholder.h"
#include "Store/Modules/ScanModule.h"

namespace deruzev {

std::string SpaceTabView::diskMapModuleID() { return ScanModules::id(ScanModule::diskMap); }

SpaceTabView::SpaceTabView(CleanerStore& store, WindowState& windowState, std::function<void()> onOpenAccess,
                           ActivityClock clock, std::shared_ptr<FileReveal> reveal, DiskMapParts diskMap,
                           QWidget* parent)
    : PanedTabView(
          store, windowState, AppTab::space, onOpenAccess, diskMapModuleID(),
          [&store, &windowState, onOpenAccess, timers = clock.timers,
           diskMap = std::move(diskMap)](const std::optional<CleanerStore::Module>& module) -> QWidget* {
              DiskMapModel* model = module && diskMap.model ? diskMap.model() : nullptr;
              if (!model) {
                  return new ScanPlaceholder(store, QStringLiteral("internaldrive"));
              }
              DiskMapModuleView::Parts parts{.timers = *timers};
              parts.model = model;
              parts.store = &store;
              parts.preferences = diskMap.preferences;
              parts.onOpenGroup = [&windowState](const std::string& moduleID,
                                                 const std::optional<std::string>& groupID) {
                  windowState.open(moduleID, groupID);
              };
              parts.onOpenAccess = onOpenAccess;
              parts.reveal = diskMap.reveal;
              parts.chooseFolder = diskMap.chooseFolder;
              parts.layoutRunner = diskMap.layoutRunner;
              return new DiskMapModuleView(*module, std::move(parts));
          },
          std::move(clock), std::move(reveal), {}, parent) {}

} // namespace deruzev

#include "moc_SpaceTabView.cpp"
