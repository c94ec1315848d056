#pragma once

#include "Model/StartupScope.h"
#include "Modules/Uninstaller/OtherPlatform/BundleUninstallerCleaner.h"
#include "Modules/Uninstaller/UninstallerCatalogue.h"
#include "Platform/CodeSigning.h"

#include <filesystem>
#include <memory>
#include <vector>

// The other platform's records of an application outside its files: its
// system extensions (the extension database), its audio plug-ins and its
// launchd job files.
namespace duruzivoza::SystemTraces {

// A folder of job files and the domain its jobs run in.
struct JobFolder {
    std::filesystem::path url;
    StartupScope domain;
};

// Sets the uninstaller's `systemTraces` and `startupJobTraces` to the readers
// below and its `privilegedHelperFolder` to the one under `systemRoot`; paths
// are shown relative to `home`.
void install(BundleUninstallerSeams& seams, const std::filesystem::path& home, const std::filesystem::path& systemRoot,
             bool readsSignatures);

// ~/Library/LaunchAgents (gui), /Library/LaunchAgents and
// /Library/LaunchDaemons (system) below `systemRoot`.
std::vector<JobFolder> jobFolders(const std::filesystem::path& home, const std::filesystem::path& systemRoot);

// /Library/PrivilegedHelperTools below `systemRoot`.
std::filesystem::path privilegedHelperTools(const std::filesystem::path& systemRoot);

// The extensions the database under `systemRoot` names for the application,
// then its audio plug-ins under `systemRoot`.
std::vector<UninstallerTrace> systemTraces(const ApplicationBundle& application, const std::filesystem::path& home,
                                           const std::filesystem::path& systemRoot, bool readsSignatures,
                                           const CodeSigning& codeSigning);

// The job files in `folders` (hidden ones left out, in name order) whose
// label the application claims or whose program lies inside it.
std::vector<UninstallerTrace> startupJobTraces(const ApplicationBundle& application,
                                               const std::vector<JobFolder>& folders,
                                               const std::filesystem::path& home);

} // namespace duruzivoza::SystemTraces
