#pragma once

#include "Cleaner.h"
#include "Store/CleanerStore.h"
#include "Store/ScanModule.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace duruzivoza {
class CommandRunning;
class PermissionStoreReading;
class SecretServiceReading;
} // namespace duruzivoza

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

// What the live makers build their cleaners over. Left as made, this
// process's own: its home folder and environment (both read afresh for each
// cleaner), the root "/", the shared program runner, and the session bus's
// permission store and keyring. Every program any live module runs goes
// through `runner`.
struct LiveParts {
    std::function<std::filesystem::path()> home;
    std::filesystem::path systemRoot = "/";
    std::function<std::map<std::string, std::string>()> environment;
    std::shared_ptr<const duruzivoza::CommandRunning> runner;
    std::shared_ptr<const duruzivoza::PermissionStoreReading> permissionStore;
    std::shared_ptr<const duruzivoza::SecretServiceReading> secretService;
};

// The makers of the cleaners the engine has, each over the home folder, the
// system root, the user id and the process environment read at each call.
const Makers& live();
// The same over other parts (a generated home and root, a runner that only
// records).
Makers live(LiveParts parts);

// The other installed copies of an application (not in a trash, existing),
// found by its bundle identifier, besides the given target.
using InstalledCopiesLookup = std::function<std::vector<std::filesystem::path>(const std::string& identifier,
                                                                               const std::filesystem::path& besides)>;

// The uninstaller over the chosen targets: each target that is gone, whose
// parent folder still exists and for which identifiers are remembered, gets
// them under its location key, and its other installed copies join the
// installed list. `copies` may be empty: no copies are then known.
std::shared_ptr<const duruzivoza::Cleaner> uninstaller(const Preferences& preferences,
                                                       const InstalledCopiesLookup& copies = {});
std::shared_ptr<const duruzivoza::Cleaner> uninstaller(const Preferences& preferences,
                                                       const InstalledCopiesLookup& copies, const LiveParts& parts);

// The cleaners of every module that is not switched off and has a maker, in
// scan order.
CleanerStore::CleanerList production(const Preferences& preferences, const Makers& makers = live());

} // namespace CleanerModules
} // namespace deruzev
