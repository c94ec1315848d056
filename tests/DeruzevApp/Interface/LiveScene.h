// The scene parts the program gives its windows, for tests that build the
// whole shell: the live timers, file reveal, autostart entry, problem report,
// onboarding and relaunch, as DeruzevApp/main.cpp chooses them.
#pragma once

#include "Access/SystemSettingsPane.h"
#include "AppComposition.h"
#include "Interface/Frame/FileReveal.h"
#include "Interface/Report/ProblemReportSheet.h"
#include "Interface/Window/SceneParts.h"
#include "Store/Report/MailComposer.h"
#include "Store/Shell/LoginItem.h"
#include "Store/Timers.h"
#include "Store/WatchNotifier.h"

#include <memory>

namespace deruzev::test {

inline SceneParts liveScene() {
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
            ProblemReportModel::Parts::live([](auto runner) { return XdgMailComposer::live(std::move(runner)); }));
    };
    scene.onboardingReaders = CompositionSteps::onboardingReaders();
    scene.accessFileSystem = duruzivoza::AccessFileSystem::live();
    scene.ownApplication = InstalledApplicationIndex::OwnApplication::live();
    scene.readDocker = [] { return duruzivoza::DockerMemory::current(); };
    scene.relaunch = [](std::function<void()> quit) { return AppRelauncher::live({}, std::move(quit)); };
    return scene;
}

} // namespace deruzev::test
