#pragma once

#include "Services/StartupReaders/StartupCatalogue.h"
#include "Services/StartupReaders/StartupInventory.h"

#include <filesystem>
#include <vector>

// The other platform's job folders and the labels of its own jobs, which
// its tests hand to the shared startup reader and module.
namespace duruzivoza::LaunchdCatalogue {

// The 16 labels of that system's own session and security machinery, and
// its own jobs' prefix "com.apple".
const StartupCatalogue::OwnJobs& ownJobs();

// ~/Library/LaunchAgents (gui), /Library/LaunchAgents (gui),
// /Library/LaunchDaemons (system) below `systemRoot`, in that order.
std::vector<StartupInventory::Directory> jobFolders(const std::filesystem::path& homeDirectory,
                                                    const std::filesystem::path& systemRoot);

} // namespace duruzivoza::LaunchdCatalogue
