#pragma once

#include "Modules/DevServers/DevServerCleaner.h"
#include "Modules/Docker/DockerClientParts.h"
#include "Platform/ProgramFolders.h"
#include "Platform/VolumeSource.h"
#include "Services/Processes/ProcessList.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace duruzivoza {
class CodeSigning;
class CommandRunning;
struct KeychainEntry;
struct LinuxApplicationSource;
class PermissionStoreReading;
class SecretServiceReading;
class SecurityCleaner;
} // namespace duruzivoza

namespace deruzev {

// What the modules' cleaners are made over: everything of the machine a
// module reads or runs. The composition root fills it with this process's
// own (CompositionSteps::moduleSettings()); tests fill it with a generated
// home and root and a runner that only records. Every field but
// `installedCopies` must be given.
struct ModuleSettings {
    // The other installed copies of an application (not in a trash,
    // existing), found by its identifier, besides the given target.
    using InstalledCopiesLookup = std::function<std::vector<std::filesystem::path>(
        const std::string& identifier, const std::filesystem::path& besides)>;

    // Read afresh for each cleaner, so a change reaches the next scan.
    std::function<std::filesystem::path()> home;
    std::filesystem::path systemRoot = "/";
    // Read afresh for each cleaner.
    std::function<std::map<std::string, std::string>()> environment;
    // Every program a module runs goes through it.
    std::shared_ptr<const duruzivoza::CommandRunning> runner;
    // The process table the modules read what runs in (the memory scan, the
    // programs running from an application or a browser, the coding tools'
    // sessions).
    std::optional<duruzivoza::ProcessList> processes;
    // The desktop portal's permission store and the session's keyring, asked
    // for afresh for each cleaner.
    std::function<std::shared_ptr<const duruzivoza::PermissionStoreReading>()> permissionStore;
    std::function<std::shared_ptr<const duruzivoza::SecretServiceReading>()> secretService;
    // What vouches for a program: the code-signing service the startup
    // items' programs are read with.
    std::shared_ptr<const duruzivoza::CodeSigning> codeSigning;
    // Empty: no other copies are known.
    InstalledCopiesLookup installedCopies;
    // The security audit over a home folder and its environment, under a
    // system root, asking the malware scanner through the runner.
    std::function<std::shared_ptr<const duruzivoza::SecurityCleaner>(
        const std::filesystem::path& home, const std::map<std::string, std::string>& environment,
        const std::filesystem::path& systemRoot, std::shared_ptr<const duruzivoza::CommandRunning> runner)>
        securityAudit;
    // The installed applications the uninstaller removes, over a home folder
    // and its environment; the module puts them under `systemRoot` and runs
    // their programs through `runner`.
    std::function<duruzivoza::LinuxApplicationSource(const std::filesystem::path& home,
                                                     const std::map<std::string, std::string>& environment)>
        linuxApplications;
    // The keychain's password items the uninstaller looks through.
    std::function<std::vector<duruzivoza::KeychainEntry>()> keychain;
    // The container engine's client for the endpoint the container module
    // finds over `home` and `environment`.
    duruzivoza::DockerClientParts::MakeAPI dockerAPI;
    // Where the mounted volumes, the volume of a path and its labels are
    // read: the disk map's roots, the Trash folders of every volume, the
    // volume each module's row lies on. Its mount table (mountinfo text,
    // read at each scan) is also where a place's mount points are found.
    duruzivoza::VolumeSource volumes;
    // One development-server scan's readers, made afresh for each scan;
    // empty: the module shows that the process table cannot be read.
    duruzivoza::DevServerCleaner::ReaderMaker devServerReaders;

    // The program's own folders for this home and environment: both its
    // names in each of the four homes, as the environment names them and in
    // their default places, read afresh. Every module refuses an entry that
    // is one of them, holds one or lies inside one, by itself.
    duruzivoza::ProgramFolders programFolders() const;

    // Whether every field that must be given is.
    bool complete() const {
        return home && environment && runner && processes && codeSigning && permissionStore && secretService &&
               securityAudit && linuxApplications && keychain && dockerAPI && volumes.mountInfo && volumes.statistics &&
               volumes.label && volumes.isRemovable;
    }
};

} // namespace deruzev
