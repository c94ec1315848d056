#pragma once

#include "Access/AccessFileSystem.h"
#include "Interface/Frame/FileReveal.h"
#include "Interface/Onboarding/OnboardingStep.h"
#include "Store/Applications/InstalledApplicationIndex.h"
#include "Store/Memory/DockerMemoryWatch.h"
#include "Store/Onboarding/OnboardingReaders.h"
#include "Store/Report/ProblemReportModel.h"
#include "Store/Shell/AutostartLoginItem.h"
#include "Store/Shell/Relauncher.h"
#include "Store/Threads/Timers.h"

#include <functional>
#include <memory>

namespace deruzev {

// What the scenes take of the desktop and hand down to the screens and
// widgets they build: the timers every loop and motion runs on, how a file
// is shown in the file manager, the autostart entry, the problem report's
// parts, the onboarding's steps and readers. The program's composition
// gives the live ones; tests give stand-ins or the live ones themselves.
struct SceneParts {
    std::reference_wrapper<Timers> timers;
    std::shared_ptr<FileReveal> reveal{};
    AutostartLoginItem::Parts autostart{};
    // Made anew for each problem-report sheet.
    std::function<ProblemReportModel::Parts()> reportParts{};
    OnboardingStep::Parts onboardingStep;
    // How the access page reads the permissions and the folders.
    OnboardingReaders onboardingReaders{};
    duruzivoza::AccessFileSystem accessFileSystem{};
    // Starts a reading of the container engine's memory (the memory tab).
    DockerMemoryWatch::Reader readDocker{};
    // This program's own application, never offered for uninstalling.
    InstalledApplicationIndex::OwnApplication ownApplication{};
    // How this program starts itself again; `quit` ends this instance.
    std::function<AppRelauncher::Parts(std::function<void()> quit)> relaunch{};
};

} // namespace deruzev
