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
#include "Store/ApplicationQuitter.h"
#include "Store/HomeVolumeCapacity.h"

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

// What the store is built from; the readers default to the live machine.
struct StoreParts {
    using CleanerList = std::vector<std::shared_ptr<const duruzivoza::Cleaner>>;
    // Builds the cleaners of every enabled module, in module order; called on
    // the store's thread at the start of every scan.
    using MakeCleaners = std::function<CleanerList()>;

    MakeCleaners makeCleaners;
    std::filesystem::path homeDirectory;
    std::shared_ptr<const duruzivoza::RemovalRunning> runner;
    duruzivoza::AccessProbe accessProbe = duruzivoza::AccessProbe::live();
    // Called off the store's thread.
    std::function<duruzivoza::FullDiskAccessStatus()> fullDiskAccess;
    std::function<duruzivoza::CodeSignatureStatus()> codeSignature;
    std::function<std::vector<std::filesystem::path>()> listedVolumes;
    std::function<std::vector<duruzivoza::VolumeReading>()> volumeReadings;
    // Throws when the capacity cannot be read.
    std::function<HomeVolumeCapacity(const std::filesystem::path&)> homeCapacity;
    std::shared_ptr<duruzivoza::RemovalLog> removalLog;
    // Where the last-scan record is kept; none keeps it in memory only.
    UserDefaults* defaults = nullptr;
    // The user's removal preference, read when a plan is made.
    std::function<duruzivoza::RemovalPreference()> removalPreference;
    // Memory and processes; each left empty means the live one.
    std::shared_ptr<const duruzivoza::PrivilegedHelperControlling> privilegedHelper;
    // The process table; throws when it cannot be read. Called off the store's thread.
    std::function<std::vector<duruzivoza::RunningProcess>()> runningProcesses;
    // Called off the store's thread; throws when memory cannot be read.
    std::function<duruzivoza::MemorySnapshot()> readSnapshot;
    // Quits a bundle; called off the store's thread.
    std::function<ApplicationQuitter::Outcome(const std::filesystem::path&, bool force, std::stop_token)>
        quitApplication;
    // Whether quitting an application asks it first (a bundle, or an
    // installed application with a window that can be asked to close);
    // called off the store's thread. Empty: the live quitter's answer.
    std::function<bool(const std::filesystem::path&)> canAskToClose;
    // The processes owning a window of the X display that can be asked
    // to close, absent when no display can be reached; called off the
    // store's thread. Empty: the live display.
    std::function<std::optional<std::set<std::int32_t>>()> askableWindowOwners;
    // The store's default terminators (the engine's, with a 5-second grace for trees).
    std::function<void(std::int32_t pid, std::uint64_t startTime)> terminate;
    std::function<void(std::int32_t pid, std::uint64_t startTime)> terminateTree;
    // Starts an executable detached, without a shell or arguments; false
    // when it did not start.
    std::function<bool(const std::string& executable)> startProgram;
    // Starts a program with arguments (a desktop entry's command)
    // detached, without a shell; false when it did not start. Empty: a
    // program without a folder is looked for on PATH.
    std::function<bool(const std::vector<std::string>& arguments)> startCommand;
    // What memory holders are grouped by beyond the process table (the
    // installed applications and their sandboxes); called off the store's
    // thread. Empty: no installed applications are known.
    std::function<duruzivoza::MemoryHolders::ExecutableFacts()> holderFacts;
    // This application's own process; 0 means the running one.
    std::int32_t ownPID = 0;
    // Switches startup jobs; called off the store's thread. Without one,
    // startup rows cannot be switched.
    std::shared_ptr<const duruzivoza::StartupSwitching> startupSwitch;
    // The folders the modules search: a row that would remove something
    // is shown only when each of its paths lies inside the folder searched
    // for it. Empty means the home folder above and the live ones.
    std::vector<std::filesystem::path> searchedFolders;

    // The live readers, the shared removal log and no cleaners.
    StoreParts();
};

} // namespace deruzev
