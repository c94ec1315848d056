#include "AppComposition.h"

#include "LanguagePreference.h"
#include "Live/Live.h"
#include "Measurement/VolumeProbe.h"
#include "Modules/Memory/MemoryCleaner.h"
#include "Modules/Memory/PrivilegedHelper.h"
#include "Modules/Memory/ProcessList.h"
#include "Modules/Startup/LaunchdStartupSwitch.h"
#include "Platform/UserFolders.h"
#include "Removal/RemovalRunner.h"
#include "Support/InterfaceDirection.h"

#include <unistd.h>

namespace deruzev {

CompositionParts::CompositionParts() : homeDirectory(duruzivoza::UserFolders::home()) {}

AppObjects composeApplication(CompositionParts parts) {
    AppObjects objects;
    objects.defaults = std::make_unique<UserDefaults>(parts.settingsFolder);
    objects.preferences = std::make_unique<Preferences>(*objects.defaults);
    LanguagePreferences::applyAtLaunch(objects.preferences->languageAtLaunch());
    objects.layoutDirection = duruzivoza::InterfaceDirection::isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;

    objects.runner = std::make_shared<duruzivoza::RemovalRunner>(
        parts.removalLog, [] { return std::chrono::system_clock::now(); }, duruzivoza::VolumeProbe::live(),
        duruzivoza::Live::removalCalls(), duruzivoza::Live::finderTrash(), duruzivoza::Live::removalRunnerParts());

    auto storeParts = std::move(parts.storeParts);
    Preferences* preferences = objects.preferences.get();
    storeParts.makeCleaners = [preferences, makers = std::move(parts.makers)] {
        return CleanerModules::production(*preferences, makers);
    };
    storeParts.homeDirectory = parts.homeDirectory;
    storeParts.runner = objects.runner;
    storeParts.accessProbe = duruzivoza::AccessProbe::live();
    storeParts.removalLog = parts.removalLog;
    storeParts.defaults = objects.defaults.get();
    storeParts.removalPreference = [preferences] { return preferences->removalMethod(); };
    // Memory and processes: the live helper client, process table, memory
    // reading, quitter and terminators, unless the caller brought its own.
    if (!storeParts.privilegedHelper) {
        storeParts.privilegedHelper = std::make_shared<duruzivoza::PrivilegedHelper>();
    }
    if (!storeParts.runningProcesses) {
        storeParts.runningProcesses = [] { return duruzivoza::ProcessList().snapshot(); };
    }
    if (!storeParts.readSnapshot) {
        storeParts.readSnapshot = [] { return duruzivoza::MemorySnapshot::current(); };
    }
    if (!storeParts.quitApplication) {
        storeParts.quitApplication = [](const std::filesystem::path& bundle, bool force, std::stop_token stop) {
            return ApplicationQuitter().quit(bundle, force, stop);
        };
    }
    if (!storeParts.terminate) {
        storeParts.terminate = &duruzivoza::MemoryCleaner::terminate;
    }
    if (!storeParts.terminateTree) {
        storeParts.terminateTree = [](std::int32_t pid, std::uint64_t startTime) {
            duruzivoza::MemoryCleaner::terminateTree(pid, startTime, std::chrono::seconds(5));
        };
    }
    if (!storeParts.startupSwitch) {
        storeParts.startupSwitch = std::make_shared<duruzivoza::LaunchdStartupSwitch>(
            duruzivoza::Live::commandRunner(), static_cast<std::uint32_t>(::getuid()),
            duruzivoza::LaunchdStartupSwitch::ListReader{}, startupSettleAttempts, startupSettleInterval);
    }
    objects.store = std::make_unique<CleanerStore>(std::move(storeParts));
    return objects;
}

namespace StorePreparation {

bool scansOnOpen(const Preferences& preferences, const UserDefaults& defaults) {
    return preferences.scansOnLaunch() && defaults.integer(firstRunVersionKey) > 4;
}

void prepare(CleanerStore& store, const Preferences& preferences, const UserDefaults& defaults,
             CleanerStore::Completion done) {
    store.open(scansOnOpen(preferences, defaults), std::move(done));
}

} // namespace StorePreparation
} // namespace deruzev
