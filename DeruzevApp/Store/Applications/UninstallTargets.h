#pragma once

#include "Store/Settings/Preferences.h"

#include <filesystem>
#include <vector>

namespace deruzev {

class CleanerStore;

// Turns the applications chosen in the uninstaller pane into the stored
// uninstall targets and has the store read the "uninstaller" module again
// only when its last result no longer fits the choice. The pane hands the
// same choice over again and again; each call returns at once.
namespace UninstallTargets {

inline constexpr const char* moduleID = "uninstaller";

// Makes the application's desktop entry (".desktop") or AppImage (anything
// else is ignored) the only target;
// `identify` tells what is known of a desktop entry's application. The
// module is read again unless the target and its remembered identifiers are
// unchanged and the module is being read, or is ready with a result that
// holds the application's own row exactly when it exists. Answers whether a
// reading was asked for.
bool choose(const std::filesystem::path& application, Preferences& preferences, CleanerStore& store,
            const Preferences::Identify& identify = {});

// Makes the list (in its order) the targets; the module is read again when
// the stored targets changed. Answers whether a reading was asked for.
bool choose(const std::vector<std::filesystem::path>& applications, Preferences& preferences, CleanerStore& store,
            const Preferences::Identify& identify = {});

} // namespace UninstallTargets
} // namespace deruzev
