#pragma once

#include "Access/AccessProbe.h"
#include "Cleaner.h"
#include "Measurement/VolumeReading.h"
#include "Model/RemovalPreference.h"
#include "Modules/Memory/MemoryHolders.h"
#include "Modules/Memory/PrivilegedHelperControlling.h"
#include "Removal/RemovalLog.h"
#include "Removal/RemovalRunning.h"
#include "Services/MemoryFigures/MemorySnapshot.h"
#include "Services/StartupReaders/StartupSwitching.h"
#include "Store/Applications/ApplicationQuitter.h"
#include "Store/Sessions/HomeVolumeCapacity.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

namespace deruzev {

class UserDefaults;

using StoreClock = std::chrono::system_clock;
// Called on the store's thread once an asynchronous call's part is over.
using StoreCompletion = std::function<void()>;

// What the store is built from. The store never picks a live part by itself:
// the application's composition gives every one of them
// (CompositionSteps::liveStoreParts). A part left empty means that thing is
// not available here, and each session says so where it is asked for.
struct StoreParts {
    using CleanerList = std::vector<std::shared_ptr<const duruzivoza::Cleaner>>;
    // Builds the cleaners of every enabled module, in module order; called on
    // the store's thread at the start of every scan.
    using MakeCleaners = std::function<CleanerList()>;

    MakeCleaners makeCleaners;
    std::filesystem::path homeDirectory;
    // Runs confirmed plans; none: no plan is ever run.
    std::shared_ptr<const duruzivoza::RemovalRunning> runner;
    // Explains why the places a scan could not read are closed; none: the
    // access report carries the counts and states, and explains no place.
    std::optional<duruzivoza::AccessProbe> accessProbe;
    // Called off the store's thread; each empty: undetermined.
    std::function<duruzivoza::FullDiskAccessStatus()> fullDiskAccess;
    std::function<duruzivoza::CodeSignatureStatus()> codeSignature;
    // Called off the store's thread; each empty: no volume is known.
    std::function<std::vector<std::filesystem::path>()> listedVolumes;
    std::function<std::vector<duruzivoza::VolumeReading>()> volumeReadings;
    // Throws when the capacity cannot be read. Empty: the capacity is not
    // available (the volume session shows the reading's failure).
    std::function<HomeVolumeCapacity(const std::filesystem::path&)> homeCapacity;
    // Where removals are recorded; none: no removal totals and no trashed
    // copy is known.
    std::shared_ptr<duruzivoza::RemovalLog> removalLog;
    // Where the last-scan record is kept; none keeps it in memory only.
    UserDefaults* defaults = nullptr;
    // The user's removal preference, read when a plan is made.
    std::function<duruzivoza::RemovalPreference()> removalPreference;
    // Memory and processes.
    // The privileged helper's client; none: purging is unavailable.
    std::shared_ptr<const duruzivoza::PrivilegedHelperControlling> privilegedHelper;
    // The process table; throws when it cannot be read. Called off the
    // store's thread. Empty: the table cannot be read, and the heaviest
    // holders come back empty with the process error set.
    std::function<std::vector<duruzivoza::RunningProcess>()> runningProcesses;
    // A reader of the private memory of that table's processes, made afresh
    // for each reading of the heaviest holders (off the store's thread).
    // Empty: a holder counts only the members whose private memory the table
    // already carries.
    std::function<duruzivoza::ProcessList::PrivateMemoryReader()> privateMemoryReader;
    // Called off the store's thread; throws when memory cannot be read.
    // Empty: a purge could not measure what it freed, so the helper is never
    // asked to purge and the purge is unavailable.
    std::function<duruzivoza::MemorySnapshot()> readSnapshot;
    // Quits a bundle; called off the store's thread. Empty: nothing is
    // quit, and every quit answers that it was not permitted.
    std::function<ApplicationQuitter::Outcome(const std::filesystem::path&, bool force, std::stop_token)>
        quitApplication;
    // Whether quitting an application asks it first (a bundle, or an
    // installed application with a window that can be asked to close);
    // called off the store's thread. Empty: no application is asked.
    std::function<bool(const std::filesystem::path&)> canAskToClose;
    // The processes owning a window of the X display that can be asked
    // to close, absent when no display can be reached; called off the
    // store's thread. Empty: no display can be reached.
    std::function<std::optional<std::set<std::int32_t>>()> askableWindowOwners;
    // The store's terminators (the live ones: the engine's, with a 5-second
    // grace for trees). Empty: no process can be ended, and trying says so.
    std::function<void(std::int32_t pid, std::uint64_t startTime)> terminate;
    std::function<void(std::int32_t pid, std::uint64_t startTime)> terminateTree;
    // Starts an executable detached, without a shell or arguments; false
    // when it did not start. Empty: nothing is reopened that way.
    std::function<bool(const std::string& executable)> startProgram;
    // Starts a program with arguments (a desktop entry's command)
    // detached, without a shell; false when it did not start. Empty:
    // nothing is reopened that way.
    std::function<bool(const std::vector<std::string>& arguments)> startCommand;
    // What memory holders are grouped by beyond the process table (the
    // installed applications and their sandboxes); called off the store's
    // thread. Empty: no installed applications are known.
    std::function<duruzivoza::MemoryHolders::ExecutableFacts()> holderFacts;
    // This application's own process, never ended nor counted as a holder;
    // 0: no process is taken for the store's own.
    std::int32_t ownPID = 0;
    // Switches startup jobs; called off the store's thread. Without one,
    // startup rows cannot be switched.
    std::shared_ptr<const duruzivoza::StartupSwitching> startupSwitch;
    // The folders the modules search: a row that would remove something
    // is shown only when each of its paths lies inside the folder searched
    // for it. Empty: only the home folder above (the system root holds
    // every other full path).
    std::vector<std::filesystem::path> searchedFolders;
    // The program's own folders (ProgramFolders): no row that lies in one,
    // inside one or holds one is offered. Empty: none is known.
    std::vector<std::filesystem::path> programFolders;
    // The mount table the rows' places are checked against (a bind mount
    // leads out of a searched folder). Empty: no mount is known.
    std::function<std::optional<std::string>()> mountTable;

    // No cleaners, the Trash as the removal preference, and nothing else.
    StoreParts();
};

} // namespace deruzev
