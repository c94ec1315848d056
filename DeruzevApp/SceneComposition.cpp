#include "SceneComposition.h"

#include "Access/SystemSettingsPane.h"
#include "AppComposition.h"
#include "Interface/Frame/FileReveal.h"
#include "Interface/Report/ProblemReportSheet.h"
#include "Live/Live.h"
#include "Platform/VolumeSource.h"
#include "Services/Commands/CommandRunner.h"
#include "Store/Report/MailComposer.h"
#include "Store/Shell/AutostartLoginItem.h"
#include "Store/Shell/LoginItem.h"
#include "Store/Shell/Relauncher.h"
#include "Store/Threads/Timers.h"
#include "Store/Watch/WatchNotifier.h"

#include <memory>

namespace deruzev {

// What the windows, screens and widgets take of this desktop: the event
// loop's timers, the file manager on the session bus, the autostart entry of
// this session, the problem report's collection, the login item and
// notifications of onboarding, the permission readers and the relaunch.
SceneParts liveSceneParts() {
    Timers& timers = Timers::live();
    const auto autostart = AutostartLoginItem::live();
    OnboardingStep::Parts step{.timers = timers};
    step.loginItem = [autostart] {
        return std::make_unique<LoginItemController>(std::make_unique<AutostartLoginItem>(autostart));
    };
    step.notifier = [] { return std::make_unique<WatchNotifier>(); };
    step.openPane = [](duruzivoza::SystemSettingsPane pane) { (void)duruzivoza::SystemSettings::open(pane); };
    SceneParts scene{.timers = timers, .onboardingStep = std::move(step)};
    scene.reveal = FileReveal::live();
    scene.autostart = autostart;
    scene.reportParts = [] {
        return ProblemReportSheet::desktopParts(
            ProblemReportModel::Parts::live([](auto runner) { return XdgMailComposer::live(std::move(runner)); },
                                            duruzivoza::CommandRunner::live()),
            duruzivoza::VolumeSource::live());
    };
    scene.onboardingReaders = CompositionSteps::onboardingReaders();
    scene.accessFileSystem = duruzivoza::AccessFileSystem::live();
    scene.ownApplication = InstalledApplicationIndex::OwnApplication::live();
    scene.readDocker = CompositionSteps::dockerMemoryReader();
    // Every setting is on disk once set: nothing is left to sync.
    scene.relaunch = [](std::function<void()> quit) {
        return AppRelauncher::live({}, std::move(quit), duruzivoza::Live::processList());
    };
    return scene;
}

} // namespace deruzev
