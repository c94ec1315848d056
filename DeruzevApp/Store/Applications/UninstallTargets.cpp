#include "Store/Applications/UninstallTargets.h"

#include "Modules/Uninstaller/UninstallerCleaner.h"
#include "Store/Sessions/CleanerStore.h"
#include "Store/Sessions/ScanSession.h"
#include "Store/Sessions/StoreParts.h"
#include "Store/Settings/Preferences.h"

#include <QMetaObject>
#include <QPointer>
#include <algorithm>
#include <string>
#include <system_error>

namespace deruzev::UninstallTargets {
namespace fs = std::filesystem;

namespace {

std::vector<std::string> storedTargets(const Preferences& preferences) {
    std::vector<std::string> paths;
    for (const auto& target : preferences.uninstallTargets()) {
        paths.push_back(Preferences::canonicalPathKey(target));
    }
    return paths;
}

// The log the preferences look a trashed copy up in: the store's (a store
// without one knows of no removal).
const duruzivoza::RemovalLog& logOf(const CleanerStore& store) {
    // It holds no records: its totals are empty whatever its clock says.
    static const duruzivoza::RemovalLog none{fs::path(), duruzivoza::DayFormatter::shared(),
                                             [] { return std::chrono::system_clock::time_point{}; }};
    const auto& log = store.parts().removalLog;
    return log ? *log : none;
}

// Asked from the event loop, never inside the caller's reaction.
void rescan(CleanerStore& store) {
    QMetaObject::invokeMethod(
        &store,
        [store = QPointer<CleanerStore>(&store)] {
            if (store) {
                store->scan().remeasure(moduleID);
            }
        },
        Qt::QueuedConnection);
}

bool bundleExists(const fs::path& path) {
    std::error_code error;
    return fs::exists(path, error);
}

} // namespace

bool choose(const fs::path& application, Preferences& preferences, CleanerStore& store,
            const Preferences::Identify& identify) {
    // An application's desktop entry, or an AppImage.
    if (!Preferences::isUninstallTarget(application)) {
        return false;
    }
    const bool sameTarget = storedTargets(preferences) == std::vector{Preferences::canonicalPathKey(application)};
    const auto identifiersBefore = preferences.rememberedIdentifiers(application);
    preferences.chooseUninstallTargets({application}, logOf(store), identify);
    const auto& modules = store.scan().modules();
    const auto module = std::find_if(modules.begin(), modules.end(),
                                     [](const CleanerStore::Module& row) { return row.id == moduleID; });
    const bool sameIdentifiers = preferences.rememberedIdentifiers(application) == identifiersBefore;
    bool fits = false;
    if (module != modules.end()) {
        if (module->state.kind() == ModuleState::Kind::scanning) {
            fits = true;
        } else if (module->state.kind() == ModuleState::Kind::ready) {
            const bool hasBundleRow =
                std::any_of(module->items.begin(), module->items.end(), &duruzivoza::UninstallerCleaner::isBundleRow);
            fits = hasBundleRow == bundleExists(application);
        }
    }
    if (sameTarget && sameIdentifiers && fits) {
        return false;
    }
    rescan(store);
    return true;
}

bool choose(const std::vector<fs::path>& applications, Preferences& preferences, CleanerStore& store,
            const Preferences::Identify& identify) {
    const auto before = storedTargets(preferences);
    preferences.chooseUninstallTargets(applications, logOf(store), identify);
    if (storedTargets(preferences) == before) {
        return false;
    }
    rescan(store);
    return true;
}

} // namespace deruzev::UninstallTargets
