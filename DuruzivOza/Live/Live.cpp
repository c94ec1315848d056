#include "Live/Live.h"

#include "DeruzevHelperInterface/PrivilegedHelperIdentity.h"
#include "Measurement/VolumeCapacity.h"
#include "Modules/Cache/NewestModification.h"
#include "Modules/DevServers/ListeningSockets.h"
#include "Modules/DevServers/ProcessAdoption.h"
#include "Modules/Memory/DesktopEntries.h"
#include "Modules/ProjectArtifacts/ProjectFinder.h"
#include "Modules/Security/SecurityCleaner.h"
#include "Modules/Uninstaller/LinuxApplicationRemoval.h"
#include "Modules/Uninstaller/UninstallerCleaner.h"
#include "Platform/CodeSigning.h"
#include "Platform/FileAttributes.h"
#include "Platform/LiveCloneProbe.h"
#include "Platform/ProcessEnvironment.h"
#include "Platform/ProcessProbe.h"
#include "Platform/ProcessSignals.h"
#include "Platform/ProcessSockets.h"
#include "Platform/UnixStreamSockets.h"
#include "Platform/UserFolders.h"
#include "Platform/VolumeSource.h"
#include "Removal/PermanentDeletion.h"
#include "Removal/Trash.h"
#include "Services/Commands/CommandRunner.h"
#include "Services/ContainerEngine/DockerEndpointResolver.h"
#include "Services/ContainerEngine/DockerSocketTransport.h"
#include "Services/HostMemory/HostMemory.h"
#include "Services/Processes/ProcessListError.h"
#include "Services/Processes/RunningPrograms.h"
#include "Services/RunningApplications/RunningApplications.h"
#include "Services/StartupReaders/LinuxStartupSwitch.h"
#include "Services/StartupReaders/ProgramSignatureProbe.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <mutex>
#include <tuple>

namespace duruzivoza::Live {

namespace fs = std::filesystem;

namespace {

// The current user's Trash, the volumes' top folders read from the mount
// table.
std::shared_ptr<const Trash> desktopTrash() {
    return std::make_shared<const Trash>(
        UserFolders::dataHome(), CurrentUser::id(),
        [volumes = VolumeSource::live()](const fs::path& path) { return VolumeCapacity::volumeURL(path, volumes); },
        FileSystemCalls::shared(), systemClock());
}

} // namespace

std::shared_ptr<const CommandRunning> commandRunner() { return CommandRunner::live(); }

RemovalCallRunner::DockerConnectionSource containerEngine() {
    return RemovalCallRunner::resolvingDocker(&DockerEndpointResolver::live, &heldSocketTransport);
}

DockerClientParts dockerClientParts() {
    return DockerClientParts{&DockerEndpointResolver::live, DockerClientParts::socketClients(UnixStreamSockets::live()),
                             HostMemory::live()};
}

std::shared_ptr<const DockerTransport> socketTransport(const std::string& socketPath, double timeout) {
    return std::make_shared<const DockerSocketTransport>(socketPath, timeout, UnixStreamSockets::live());
}

std::shared_ptr<const DockerTransport> heldSocketTransport(std::shared_ptr<const HeldSocketFile> socket,
                                                           double timeout) {
    return std::make_shared<const DockerSocketTransport>(std::move(socket), timeout, UnixStreamSockets::live());
}

RemoverParts removerParts() {
    RemoverParts parts;
    parts.facts = RemovalReaders::liveFacts();
    parts.now = systemClock();
    parts.measure = RemovalReaders::measuring(UserFolders::home());
    parts.moveToTrash = [trash = desktopTrash()](const VerifiedEntry& entry) -> std::optional<fs::path> {
        return trash->moveToTrash(entry);
    };
    parts.deletePermanently = [deletion = PermanentDeletion()](const VerifiedEntry& entry) {
        return deletion.remove(entry);
    };
    return parts;
}

RemovalRunnerParts removalRunnerParts() {
    RemovalRunnerParts parts;
    parts.remover = Remover(removerParts());
    parts.facts = RemovalReaders::liveFacts();
    parts.programsUnder = [programs = RunningPrograms(processList())](const fs::path& folder) {
        return programs.status(folder);
    };
    parts.applicationStatus = [applications = RunningApplications(processList())](std::string_view bundlePath) {
        return applications.status(bundlePath);
    };
    parts.packageStatus = packageStatus(processList(), packageExecutables());
    parts.projectActivity = [](const fs::path& folder) -> std::optional<RemovalRunnerParts::Date> {
        std::error_code error;
        if (!fs::is_directory(folder, error)) {
            return std::nullopt;
        }
        return ProjectFinder::workActivity(folder);
    };
    parts.newestModificationDate = &NewestModification::date;
    // An uninstalled application's own row: its record counts as an application.
    parts.removesApplication = [](const PlannedRemoval& entry) {
        return UninstallerCleaner::isBundleRowID(entry.itemID);
    };
    parts.packagesRemovedWith = [commands = commandRunner()](const std::string& package) {
        return LinuxApplicationRemoval::packagesRemovedWith(*commands, package);
    };
    parts.packageStanding = [](const std::string& package) {
        return LinuxApplicationRemoval::packageStanding("/", package);
    };
    return parts;
}

const std::shared_ptr<RemovalLog>& removalLog() {
    static const auto log = std::make_shared<RemovalLog>(UserFolders::dataHome() / RemovalLog::relativePath,
                                                         DayFormatter::shared(), systemClock());
    return log;
}

std::shared_ptr<const RemovalCallRunner> removalCalls() {
    return std::make_shared<const RemovalCallRunner>(commandRunner(), containerEngine());
}

TrashRoute trashRoute() { return TrashRoute::throughTrash(desktopTrash()); }

LinuxStartupSources linuxStartupSources() {
    const auto home = UserFolders::home();
    return LinuxStartupSources(LinuxStartupSources::places(home, "/", ProcessEnvironment::current()),
                               ProgramSignatureProbe::reader(home, CodeSigning::live()));
}

std::shared_ptr<const StartupSwitching> startupSwitch(int settleAttempts,
                                                      std::chrono::duration<double> settleInterval) {
    auto sources = linuxStartupSources();
    return std::make_shared<LinuxStartupSwitch>(commandRunner(), sources.autostart(), sources.userUnits(),
                                                sources.systemUnits(), ::geteuid() == 0, settleAttempts,
                                                settleInterval);
}

LinuxApplicationSource linuxApplications(const fs::path& home, const std::map<std::string, std::string>& environment) {
    LinuxApplicationSource source{XdgLocations(home, "/", environment), {}, commandRunner(), ::geteuid() == 0, {}};
    source.packageRemover = administratorProgram(deruzev::PrivilegedHelperIdentity::removePackageRelativePath);
    source.ownIdentifier = std::string(deruzev::PrivilegedHelperIdentity::appIdentifier);
    return source;
}

std::optional<fs::path> administratorProgram(std::string_view relativePath) {
    return deruzev::PrivilegedHelperIdentity::installedProgram(relativePath);
}

std::shared_ptr<const SecurityCleaner> securityAudit(const fs::path& home,
                                                     const std::map<std::string, std::string>& environment,
                                                     const fs::path& systemRoot,
                                                     std::shared_ptr<const CommandRunning> runner) {
    return std::make_shared<const SecurityCleaner>(
        home, systemRoot, static_cast<std::uint32_t>(::getuid()),
        LinuxStartupSources(LinuxStartupSources::places(home, systemRoot, environment),
                            ProgramSignatureProbe::reader(home, CodeSigning::live())),
        XdgLocations(home, systemRoot, environment), runner ? std::move(runner) : commandRunner());
}

namespace {

// When dpkg last wrote its status file and its folder of file lists (each
// write replaces the file, each package changed renames its list): the
// modification time and inode of each, absent for what cannot be examined.
using PackageDatabaseStamp = std::array<std::optional<std::tuple<std::int64_t, std::int64_t, std::uint64_t>>, 2>;

PackageDatabaseStamp packageDatabaseStamp() {
    PackageDatabaseStamp stamp;
    const std::array<const char*, 2> places{"/var/lib/dpkg/status", "/var/lib/dpkg/info"};
    for (std::size_t index = 0; index < places.size(); ++index) {
        struct stat facts {};
        if (::stat(places[index], &facts) == 0) {
            stamp[index] =
                std::tuple{static_cast<std::int64_t>(facts.st_mtim.tv_sec),
                           static_cast<std::int64_t>(facts.st_mtim.tv_nsec), static_cast<std::uint64_t>(facts.st_ino)};
        }
    }
    return stamp;
}

// The package database of this system, read again only once dpkg changed it.
std::shared_ptr<const DebianPackageDatabase> packageDatabase() {
    static std::mutex lock;
    static std::shared_ptr<const DebianPackageDatabase> last;
    static PackageDatabaseStamp readStamp;
    std::lock_guard guard(lock);
    const auto stamp = packageDatabaseStamp();
    if (!last || stamp != readStamp) {
        last = std::make_shared<const DebianPackageDatabase>(DebianPackageDatabase::read("/"));
        readStamp = stamp;
    }
    return last;
}

} // namespace

std::shared_ptr<const LinuxApplications> installedApplications(std::chrono::seconds maxAge) {
    static std::mutex lock;
    static std::shared_ptr<const LinuxApplications> last;
    static std::chrono::steady_clock::time_point readAt;
    std::lock_guard guard(lock);
    const auto now = std::chrono::steady_clock::now();
    if (!last || now - readAt >= maxAge) {
        const XdgLocations locations(UserFolders::home(), "/", ProcessEnvironment::current());
        last = std::make_shared<const LinuxApplications>(LinuxApplications::scan(locations, *packageDatabase()));
        readAt = now;
    }
    return last;
}

PackageExecutables packageExecutables() {
    static const PackageExecutables files("/", "/proc");
    return files;
}

std::function<RunningStatus(const std::string&)> packageStatus(ProcessList processes, PackageExecutables files) {
    return [processes = std::move(processes), files = std::move(files)](const std::string& package) {
        try {
            return files.status(package, processes.snapshot());
        } catch (const ProcessListError&) {
            return RunningStatus::unknown();
        }
    };
}

MemoryHolders::ExecutableFacts memoryHolderFacts() {
    MemoryHolders::ExecutableFacts facts;
    facts.applications = MemoryHolders::applicationsOf(
        installedApplications(), LinuxApplicationProcesses::procReader("/proc"), packageExecutables());
    auto entries = std::make_shared<DesktopEntries>(DesktopEntries::live());
    facts.applicationName = [entries](const FileID& program) { return entries->name(program); };
    return facts;
}

AccessProbe accessProbe() { return AccessProbe{AccessFileSystem::live(), static_cast<std::uint32_t>(::getuid())}; }

DevServerCleaner::Readers devServerReaders() {
    DevServerCleaner::Readers readers;
    readers.readProcesses = [list = processList()] { return list.snapshot(); };
    readers.listeningPorts = [sockets = std::make_shared<ListeningSockets>()](std::int32_t pid) {
        return sockets->listeningPorts(pid);
    };
    readers.readLaunch = [list = processList()](std::int32_t pid) { return list.launch(pid); };
    readers.adopted = [adoption = std::make_shared<ProcessAdoption>(processList())](std::int32_t parentPID) {
        return adoption->isAdoptedBy(parentPID);
    };
    readers.belongsToUser = [owner = ProcessSockets()](std::int32_t pid) { return owner.isReadable(pid); };
    readers.readPrivateMemory = processList().privateMemoryReader();
    return readers;
}

ProcessList processList() { return ProcessList("/proc", ProcessProbe::live()); }

std::shared_ptr<const ProcessTerminator> processTerminator() {
    static const auto terminator = [] {
        ProcessTerminator::Seams seams;
        seams.processSignals = ProcessSignals::live();
        seams.processes = processList();
        return std::make_shared<const ProcessTerminator>(std::move(seams));
    }();
    return terminator;
}

std::function<void(std::int32_t, std::uint64_t)> terminating() {
    return [terminator = processTerminator()](std::int32_t pid, std::uint64_t startTime) {
        terminator->terminate(pid, startTime);
    };
}

std::function<void(std::int32_t, std::uint64_t)> forceTerminating() {
    return [terminator = processTerminator()](std::int32_t pid, std::uint64_t startTime) {
        terminator->forceTerminate(pid, startTime);
    };
}

std::function<std::optional<std::string>()> mountTable() { return VolumeSource::live().mountInfo; }

LiveReadingProbe readingProbe() {
    static const LiveReadingProbe probe =
        LiveReadingProbe::system("/proc", "/sys", UserFolders::home(), VolumeSource::live());
    return probe;
}

std::shared_ptr<PrivilegedHelper> privilegedHelper() {
    PrivilegedHelper::Setup setup;
    setup.runner = commandRunner();
    setup.sockets = UnixStreamSockets::live();
    return std::make_shared<PrivilegedHelper>(std::move(setup));
}

DiskMapWalk::Parts diskMapWalkParts() {
    return DiskMapWalk::Parts{LiveCloneProbe::shared(), EntryReader::shared(), VolumeSource::live().mountInfo,
                              [](const fs::path& path) { return FileAttributes::isAutomountPoint(path); }};
}

} // namespace duruzivoza::Live
