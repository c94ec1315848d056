#include "AppComposition.h"

#include "Access/CodeSignatureProbe.h"
#include "Access/FinderAutomation.h"
#include "Live/Live.h"
#include "Measurement/MountedVolumes.h"
#include "Measurement/ScanContainment.h"
#include "Measurement/VolumeProbe.h"
#include "Modules/Memory/PrivilegedHelper.h"
#include "Modules/Security/SecurityCleaner.h"
#include "Modules/Uninstaller/KeychainInventory.h"
#include "Modules/Uninstaller/UninstallerCleaner.h"
#include "Platform/CodeSigning.h"
#include "Platform/ExecutableLocation.h"
#include "Platform/ProcessEnvironment.h"
#include "Platform/ProgramFolders.h"
#include "Platform/UserFolders.h"
#include "Platform/VolumeSource.h"
#include "Removal/RemovalRunner.h"
#include "Services/Processes/ProcessList.h"
#include "Services/Processes/ProcessListError.h"
#include "Store/Access/PermissionStoreReader.h"
#include "Store/Applications/InstalledCopies.h"
#include "Store/Applications/SecretServiceReader.h"
#include "Store/Modules/ModuleRecovery.h"
#include "Store/Settings/LanguagePreference.h"
#include "Store/Shell/FirstRunGate.h"
#include "Support/InterfaceDirection.h"

#include <unistd.h>

#include <QProcess>
#include <QString>
#include <map>
#include <set>

namespace deruzev {

CompositionParts::CompositionParts()
    : homeDirectory(duruzivoza::UserFolders::home()), makers(CompositionSteps::moduleMakers()) {}

namespace CompositionSteps {

ModuleSettings moduleSettings() {
    ModuleSettings settings;
    settings.home = [] { return duruzivoza::UserFolders::home(); };
    settings.environment = [] { return duruzivoza::ProcessEnvironment::current(); };
    settings.runner = duruzivoza::Live::commandRunner();
    settings.processes = duruzivoza::Live::processList();
    settings.permissionStore = [] { return PermissionStoreReader::session(); };
    settings.secretService = [] { return SecretServiceReader::session(); };
    settings.installedCopies = InstalledCopies::over([] { return duruzivoza::Live::installedApplications(); });
    settings.securityAudit = &duruzivoza::Live::securityAudit;
    settings.linuxApplications = &duruzivoza::Live::linuxApplications;
    settings.keychain = &duruzivoza::KeychainInventory::live;
    settings.codeSigning = duruzivoza::CodeSigning::live();
    settings.volumes = duruzivoza::VolumeSource::live();
    settings.devServerReaders = &duruzivoza::Live::devServerReaders;
    settings.dockerAPI = duruzivoza::Live::dockerClientParts().makeAPI;
    return settings;
}

const CleanerModules::Makers& moduleMakers() {
    static const CleanerModules::Makers makers = CleanerModules::makers(moduleSettings());
    return makers;
}

ApplicationQuitter::Seams quitterSeams() {
    ApplicationQuitter::Seams seams;
    seams.readProcesses = [processes = duruzivoza::Live::processList()] {
        try {
            return std::optional(processes.snapshot());
        } catch (const duruzivoza::ProcessListError&) {
            return std::optional<std::vector<duruzivoza::RunningProcess>>();
        }
    };
    seams.terminate = duruzivoza::Live::terminating();
    seams.forceTerminate = duruzivoza::Live::forceTerminating();
    seams.members = [](const std::filesystem::path& bundle, const std::vector<duruzivoza::RunningProcess>& table) {
        // Only a desktop entry needs the index; a bundle or folder is read directly.
        auto installed = bundle.extension() == ".desktop" ? duruzivoza::Live::installedApplications() : nullptr;
        return ApplicationQuitter::membersOf(std::move(installed),
                                             duruzivoza::LinuxApplicationProcesses::procReader("/proc"),
                                             duruzivoza::Live::packageExecutables())(bundle, table);
    };
    seams.display = ApplicationQuitter::liveDisplay();
    return seams;
}

NetworkModel::ApplicationReader networkApplications(duruzivoza::ProcessList processes,
                                                    std::function<duruzivoza::MemoryHolders::ExecutableFacts()> facts) {
    return [processes = std::move(processes), facts = std::move(facts)](const std::vector<std::int32_t>& pids) {
        std::map<std::int32_t, NetworkModel::ProcessApplication> found;
        std::vector<duruzivoza::RunningProcess> snapshot;
        try {
            snapshot = processes.snapshot();
        } catch (const duruzivoza::ProcessListError&) {
            return found;
        }
        const std::set<std::int32_t> asked(pids.begin(), pids.end());
        for (const auto& holder : duruzivoza::MemoryHolders::group(
                 snapshot, facts ? facts() : duruzivoza::MemoryHolders::ExecutableFacts{})) {
            if (!holder.bundlePath) {
                continue;
            }
            for (const auto& process : holder.processes) {
                if (asked.contains(process.pid)) {
                    found[process.pid] = {*holder.bundlePath, holder.name};
                }
            }
        }
        return found;
    };
}

OnboardingReaders onboardingReaders() {
    OnboardingReaders readers;
    readers.finder = [] { return duruzivoza::FinderAutomation::live().status(); };
    readers.askFinder = [] { return duruzivoza::FinderAutomation::live().request(); };
    readers.notifications = &OnboardingReaders::notificationServer;
    readers.personalFolders = [] { return duruzivoza::PersonalFolderAccess(); };
    // This system has no Full Disk Access: it is never read nor asked for.
    readers.lacking = {OnboardingPermission::fullDiskAccess, OnboardingPermission::finder};
    return readers;
}

std::shared_ptr<const DiskMapTrashMove> diskMapTrashMove(std::shared_ptr<duruzivoza::RemovalLog> log) {
    auto remover = duruzivoza::Live::removerParts();
    // Only ever the Trash: the deletion is not even at hand.
    remover.deletePermanently = nullptr;
    return std::make_shared<DiskMapTrashMove>(DiskMapTrashMove::Parts{duruzivoza::Remover(std::move(remover)),
                                                                      std::move(log), duruzivoza::Live::trashRoute()});
}

std::unique_ptr<Preferences> preferences(UserDefaults& defaults) {
    auto made = std::make_unique<Preferences>(defaults);
    LanguagePreferences::applyAtLaunch(made->languageAtLaunch());
    return made;
}

std::shared_ptr<const duruzivoza::RemovalRunning> removalRunner(const CompositionParts& parts) {
    return std::make_shared<duruzivoza::RemovalRunner>(
        parts.removalLog, [] { return std::chrono::system_clock::now(); },
        duruzivoza::VolumeProbe::over(duruzivoza::VolumeSource::live()), duruzivoza::Live::removalCalls(),
        duruzivoza::Live::trashRoute(), duruzivoza::Live::removalRunnerParts());
}

std::shared_ptr<const duruzivoza::StartupSwitching> startupSwitch(const CompositionParts& parts) {
    if (parts.storeParts.startupSwitch) {
        return parts.storeParts.startupSwitch;
    }
    // This system's startup items: autostart entries and systemd units.
    return duruzivoza::Live::startupSwitch(startupSettleAttempts, startupSettleInterval);
}

duruzivoza::AccessProbe accessProbe() { return duruzivoza::Live::accessProbe(); }

std::function<std::future<duruzivoza::DockerMemory>()> dockerMemoryReader() {
    return
        [parts = duruzivoza::Live::dockerClientParts()] { return duruzivoza::DockerMemory::readInBackground(parts); };
}

std::unique_ptr<CleanerStore> store(CompositionParts& parts, Preferences& preferences, UserDefaults& defaults,
                                    std::shared_ptr<const duruzivoza::RemovalRunning> runner,
                                    std::shared_ptr<const duruzivoza::StartupSwitching> startupSwitch,
                                    duruzivoza::AccessProbe accessProbe) {
    auto storeParts = std::move(parts.storeParts);
    Preferences* shared = &preferences;
    storeParts.makeCleaners = [shared, makers = std::move(parts.makers)] {
        return CleanerModules::production(*shared, makers);
    };
    storeParts.homeDirectory = parts.homeDirectory;
    storeParts.runner = std::move(runner);
    storeParts.accessProbe = std::move(accessProbe);
    storeParts.removalLog = parts.removalLog;
    storeParts.defaults = &defaults;
    storeParts.removalPreference = [shared] { return shared->removalMethod(); };
    storeParts.startupSwitch = std::move(startupSwitch);
    return std::make_unique<CleanerStore>(liveStoreParts(std::move(storeParts)));
}

StoreParts liveStoreParts(StoreParts storeParts) {
    // Access: the live probe and the signature state (this system has no Full
    // Disk Access: the access report leaves it undetermined).
    if (!storeParts.accessProbe) {
        storeParts.accessProbe = accessProbe();
    }
    if (!storeParts.codeSignature) {
        storeParts.codeSignature = [] {
            const auto folder = duruzivoza::ExecutableLocation::folder();
            return folder ? duruzivoza::CodeSignatureProbe::status(*folder)
                          : duruzivoza::CodeSignatureStatus::undetermined;
        };
    }
    // Volumes: the mounted ones and the capacity of the home folder's.
    if (!storeParts.listedVolumes) {
        storeParts.listedVolumes = [] {
            return duruzivoza::MountedVolumes::listedURLs(duruzivoza::VolumeSource::live());
        };
    }
    if (!storeParts.volumeReadings) {
        storeParts.volumeReadings = [] {
            return duruzivoza::MountedVolumes::readings(duruzivoza::VolumeSource::live());
        };
    }
    if (!storeParts.homeCapacity) {
        storeParts.homeCapacity = [](const std::filesystem::path& home) {
            return HomeVolumeCapacity::read(home, duruzivoza::VolumeSource::live());
        };
    }
    // The folders the live modules search, with the home folder the store reads.
    if (storeParts.searchedFolders.empty()) {
        storeParts.searchedFolders = duruzivoza::ScanContainment::liveSearchedFolders();
        if (!storeParts.homeDirectory.empty()) {
            storeParts.searchedFolders.push_back(storeParts.homeDirectory);
        }
    }
    // The mount table the rows' places are checked against.
    if (!storeParts.mountTable) {
        storeParts.mountTable = duruzivoza::Live::mountTable();
    }
    // This program's own folders, never offered for removal.
    if (storeParts.programFolders.empty()) {
        storeParts.programFolders = duruzivoza::ProgramFolders::live().folders();
    }
    // Memory and processes: the live helper client, process table, memory
    // reading, quitter and terminators, unless the caller brought its own.
    if (!storeParts.privilegedHelper) {
        storeParts.privilegedHelper = duruzivoza::Live::privilegedHelper();
    }
    if (!storeParts.runningProcesses) {
        storeParts.runningProcesses = [processes = duruzivoza::Live::processList()] { return processes.snapshot(); };
    }
    if (!storeParts.privateMemoryReader) {
        storeParts.privateMemoryReader = [processes = duruzivoza::Live::processList()] {
            return processes.privateMemoryReader();
        };
    }
    if (!storeParts.holderFacts) {
        storeParts.holderFacts = &duruzivoza::Live::memoryHolderFacts;
    }
    if (!storeParts.readSnapshot) {
        storeParts.readSnapshot = [] { return duruzivoza::MemorySnapshot::current(); };
    }
    if (!storeParts.quitApplication) {
        storeParts.quitApplication = [](const std::filesystem::path& bundle, bool force, std::stop_token stop) {
            return ApplicationQuitter(quitterSeams()).quit(bundle, force, stop);
        };
    }
    if (!storeParts.terminate) {
        storeParts.terminate = duruzivoza::Live::terminating();
    }
    if (!storeParts.terminateTree) {
        storeParts.terminateTree = [terminator = duruzivoza::Live::processTerminator()](std::int32_t pid,
                                                                                        std::uint64_t startTime) {
            terminator->terminateTree(pid, startTime, std::chrono::seconds(5));
        };
    }
    if (storeParts.ownPID == 0) {
        storeParts.ownPID = static_cast<std::int32_t>(::getpid());
    }
    if (!storeParts.canAskToClose) {
        storeParts.canAskToClose = [own = storeParts.ownPID](const std::filesystem::path& bundle) {
            auto seams = quitterSeams();
            seams.ownPID = own;
            return ApplicationQuitter(std::move(seams)).canAskToClose(bundle);
        };
    }
    if (!storeParts.askableWindowOwners) {
        storeParts.askableWindowOwners = [display = ApplicationQuitter::liveDisplay()] {
            std::optional<std::set<std::int32_t>> pids;
            if (const auto opened = display()) {
                pids.emplace();
                for (const auto& window : opened->askableWindows()) {
                    pids->insert(window.pid);
                }
            }
            return pids;
        };
    }
    // Reopening: an executable as it is, a desktop entry's command without a shell.
    if (!storeParts.startProgram) {
        storeParts.startProgram = [](const std::string& program) {
            return QProcess::startDetached(QString::fromStdString(program), {});
        };
    }
    if (!storeParts.startCommand) {
        storeParts.startCommand = &ModuleRecovery::start;
    }
    return storeParts;
}

} // namespace CompositionSteps

AppObjects composeApplication(CompositionParts parts) {
    AppObjects objects;
    objects.defaults = std::make_unique<UserDefaults>(parts.settingsFolder);
    objects.preferences = CompositionSteps::preferences(*objects.defaults);
    objects.layoutDirection = duruzivoza::InterfaceDirection::isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
    objects.runner = CompositionSteps::removalRunner(parts);
    auto startupSwitch = CompositionSteps::startupSwitch(parts);
    objects.store = CompositionSteps::store(parts, *objects.preferences, *objects.defaults, objects.runner,
                                            std::move(startupSwitch), CompositionSteps::accessProbe());
    return objects;
}

namespace StorePreparation {

bool scansOnOpen(const Preferences& preferences, const UserDefaults& defaults) {
    return preferences.scansOnLaunch() && FirstRunGate(defaults).hasExplained();
}

void prepare(const std::function<void(bool scanning)>& open, const Preferences& preferences,
             const UserDefaults& defaults) {
    open(scansOnOpen(preferences, defaults));
}

void prepare(CleanerStore& store, const Preferences& preferences, const UserDefaults& defaults,
             CleanerStore::Completion done) {
    store.open(scansOnOpen(preferences, defaults), std::move(done));
}

} // namespace StorePreparation
} // namespace deruzev
