#pragma once

#include "Live/Live.h"
#include "Modules/Docker/DockerMemory.h"
#include "Modules/Memory/MemoryHolders.h"
#include "Removal/RemovalLog.h"
#include "Removal/RemovalRunning.h"
#include "Services/Processes/ProcessList.h"
#include "Store/Applications/ApplicationQuitter.h"
#include "Store/DiskMap/DiskMapTrashMove.h"
#include "Store/Modules/CleanerModules.h"
#include "Store/Modules/ModuleSettings.h"
#include "Store/Network/NetworkModel.h"
#include "Store/Onboarding/OnboardingReaders.h"
#include "Store/Sessions/CleanerStore.h"
#include "Store/Sessions/StoreParts.h"
#include "Store/Settings/Preferences.h"
#include "Store/Settings/UserDefaults.h"

#include <QtCore/qnamespace.h>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>

namespace deruzev {

// What the application builds once at start-up and keeps for the life of the
// process, in the order it is built.
struct AppObjects {
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<Preferences> preferences;
    std::shared_ptr<const duruzivoza::RemovalRunning> runner;
    std::unique_ptr<CleanerStore> store;
    // The direction of the language the texts were chosen in; the windows follow it.
    Qt::LayoutDirection layoutDirection = Qt::LeftToRight;
};

// Where the composition reads from; the defaults are the live ones.
struct CompositionParts {
    std::filesystem::path settingsFolder = UserDefaults::standardFolder();
    std::filesystem::path homeDirectory;
    std::shared_ptr<duruzivoza::RemovalLog> removalLog = duruzivoza::Live::removalLog();
    // The modules' makers; left as made, every module over the live settings
    // (CompositionSteps::moduleMakers()).
    CleanerModules::Makers makers;
    // The store's parts; each one left empty is the live one
    // (CompositionSteps::liveStoreParts).
    CleanerStore::Parts storeParts;

    CompositionParts();
};

// How the live startup switch waits for a change to show: up to 20 readings
// of the entry or unit's state, 0.1 s apart.
inline constexpr int startupSettleAttempts = 20;
inline constexpr std::chrono::duration<double> startupSettleInterval = std::chrono::milliseconds(100);

// Builds the settings, the preferences, hands the chosen language to the
// engine's texts (before any text is looked up), then the removal runner over
// the removal log, and the store whose cleaners the registry builds from the
// preferences at every scan. Unless the store's parts name one, the store
// switches this session's startup items (autostart entries, systemd units).
AppObjects composeApplication(CompositionParts parts = {});

// The steps of composeApplication one by one, for an entry that builds them
// in its own order.
namespace CompositionSteps {

// What the live modules are made over: this process's own home folder and
// environment (both read afresh for each cleaner), the root "/", the shared
// program runner, the session bus's permission store and keyring (asked for
// afresh for each cleaner), the other installed copies among this user's
// installed applications, the live security audit, the installed
// applications of this system for the uninstaller, the keychain's reader
// (this system has none: it answers no items) and the container engine's
// client over this system's sockets.
ModuleSettings moduleSettings();
// The makers of every module over those settings, made once.
const CleanerModules::Makers& moduleMakers();

// The live quitter's seams: an installed application's processes are found
// through this user's installed applications (read when a desktop entry is
// asked about), the sandboxes under /proc and the files of their packages;
// the rest are the quitter's own.
ApplicationQuitter::Seams quitterSeams();
// The installed applications behind the network tab's processes, as the
// memory tab finds them: one reading of `processes` grouped into memory
// holders over `facts` (the live ones: Live::memoryHolderFacts()), each
// process of an application's holder (its program, its package's files, its
// Flatpak instance or snap, and the helpers that run its program) named by
// the holder's desktop entry and name. Nothing when the table cannot be read.
NetworkModel::ApplicationReader networkApplications(duruzivoza::ProcessList processes,
                                                    std::function<duruzivoza::MemoryHolders::ExecutableFacts()> facts);
// How onboarding and the access page read the permissions of this system:
// Full Disk Access and Finder automation are lacking (both read
// undetermined); notifications are authorized when a notification server
// answers on the session bus within 2 seconds.
OnboardingReaders onboardingReaders();
// The container engine's memory as the memory tab and the background watch
// read it: each call starts a reading on its own thread over the engine of
// this process's home folder and environment (Live::dockerClientParts()).
std::function<std::future<duruzivoza::DockerMemory>()> dockerMemoryReader();
// The disk map's live mover over a removal log: the live remover without its
// permanent deletion (only ever the Trash) and the desktop Trash.
std::shared_ptr<const DiskMapTrashMove> diskMapTrashMove(std::shared_ptr<duruzivoza::RemovalLog> log);

// The preferences over the settings; the language chosen at launch reaches the
// engine's texts before any text is looked up.
std::unique_ptr<Preferences> preferences(UserDefaults& defaults);
// The removal runner over the parts' removal log.
std::shared_ptr<const duruzivoza::RemovalRunning> removalRunner(const CompositionParts& parts);
// The parts' startup switch when they name one, else the live switch of the
// current user.
std::shared_ptr<const duruzivoza::StartupSwitching> startupSwitch(const CompositionParts& parts);
duruzivoza::AccessProbe accessProbe();
// The store over everything built before it, with the live parts
// (liveStoreParts) where the parts name none.
std::unique_ptr<CleanerStore> store(CompositionParts& parts, Preferences& preferences, UserDefaults& defaults,
                                    std::shared_ptr<const duruzivoza::RemovalRunning> runner,
                                    std::shared_ptr<const duruzivoza::StartupSwitching> startupSwitch,
                                    duruzivoza::AccessProbe accessProbe);
// `storeParts` with every live reader and actor it leaves empty filled in:
// the access probe and states, the mounted volumes and the home folder's
// capacity, the folders the live modules search (and the parts' home
// folder), the privileged helper's client, the process table, the memory
// reading, the quitter and whether it can ask first, the X display's
// askable windows, the engine's terminators, the program starters and this
// process as the store's own. The cleaners, home folder, runner, removal
// log, settings and startup switch come from the steps before; the parts'
// own are kept.
StoreParts liveStoreParts(StoreParts storeParts);

} // namespace CompositionSteps

// The store preparation of a window or panel that shows the store.
namespace StorePreparation {

// The settings key holding the version of the first-run explanation the user finished.
inline constexpr const char* firstRunVersionKey = "firstRunExplanationVersion";

// Whether opening the store scans: scan on launch is on and the first-run
// explanation was finished (version above 4).
bool scansOnOpen(const Preferences& preferences, const UserDefaults& defaults);

// Called each time such a view appears: opens the store through `open`,
// scanning when scansOnOpen says so (the gate is read only when scans on
// launch are on).
void prepare(const std::function<void(bool scanning)>& open, const Preferences& preferences,
             const UserDefaults& defaults);
void prepare(CleanerStore& store, const Preferences& preferences, const UserDefaults& defaults,
             CleanerStore::Completion done = {});

} // namespace StorePreparation
} // namespace deruzev
