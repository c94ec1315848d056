#pragma once

#include "Cleaner.h"
#include "Store/Modules/ModuleSettings.h"
#include "Store/Modules/ScanModule.h"
#include "Store/Sessions/CleanerStore.h"

#include <functional>
#include <map>
#include <memory>

namespace deruzev {

class Preferences;

// The one place that turns the preferences into working cleaners: every
// enabled module with a maker, in module order, built afresh on every call
// from the preference values of that moment. A module whose cleaner the
// engine does not have yet has no maker and is in no scan: no row, no
// placeholder. Main thread only (it reads the preferences).
namespace CleanerModules {

// Builds one module's cleaner from the preferences.
using Maker = std::function<std::shared_ptr<const duruzivoza::Cleaner>(const Preferences&)>;
using Makers = std::map<ScanModule, Maker>;

// The maker of every module, each its description's over the given settings
// (the live ones come from the composition root). Every maker reads the home
// folder, the environment and the preferences anew, so a change takes effect
// at the next scan or re-measurement. Throws std::invalid_argument when the
// settings lack a field they must give.
Makers makers(ModuleSettings settings);

// The cleaners of every module that is not switched off and has a maker, in
// scan order.
CleanerStore::CleanerList production(const Preferences& preferences, const Makers& makers);

} // namespace CleanerModules
} // namespace deruzev
