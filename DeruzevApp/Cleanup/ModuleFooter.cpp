/*
 * Keeps a cleanup bar in step with one module of the store. Each connected signal runs refresh(),
 * which finds the module again by its id and gives the bar new figures. A press does the same
 * lookup, so the plan starts from the module as it is then.
 */
#include "Cleanup/ModuleFooter.h"

#include "Components.h"

namespace deruzev {

ModuleFooter::ModuleFooter(CleanerStore& store, std::string moduleID, QWidget* parent)
    : CleanupBar({}, {}, Verb::clean, false, {}, parent), store_(store), moduleID_(std::move(moduleID)) {
    connect(button(), &QAbstractButton::clicked, this, [this] { store_.planCleanup(rows()); });
    for (auto signal :
         {&CleanerStore::modulesChanged, &CleanerStore::selectedItemIDsChanged, &CleanerStore::isScanningChanged,
          &CleanerStore::cleanupPhaseChanged, &CleanerStore::displayedVolumeURLChanged}) {
        connect(&store_, signal, this, &ModuleFooter::refresh);
    }
    // The signals tell only of later changes, so the first state is set here.
    refresh();
}

// Empty when no module has the id.
std::vector<CleanerStore::Module> ModuleFooter::rows() const {
    std::vector<CleanerStore::Module> found;
    for (const auto& module : store_.modules()) {
        if (module.id == moduleID_) {
            found.push_back(module);
        }
    }
    return found;
}

void ModuleFooter::refresh() {
    const auto modules = rows();
    // A plan can be made only outside a running cleanup.
    setState(store_.selectionCount(modules), store_.cleanupPromise(modules), Verb::clean,
             store_.cleanupPhase().isIdle());
}

} // namespace deruzev
