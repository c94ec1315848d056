#pragma once

#include "Access/FullDiskAccessStatus.h"
#include "Access/PermissionStatus.h"
#include "Measurement/PersonalFolderAccess.h"
#include "Store/Onboarding/OnboardingPermission.h"

#include <functional>
#include <set>

namespace deruzev {

// What the desktop says about showing our notifications. `unavailable`: no
// session bus or no notification server answered, so nothing can be told.
enum class NotificationAuthorization { notDetermined, denied, authorized, provisional, ephemeral, unavailable };

// How onboarding reads and asks for its permissions. Every reader but the
// Full Disk Access one may block and is called off the main thread; all of
// them may be called from any thread. A missing reader answers undetermined.
struct OnboardingReaders {
    std::function<duruzivoza::FullDiskAccessStatus()> fullDiskAccess;
    std::function<duruzivoza::PermissionStatus()> finder;
    std::function<duruzivoza::PermissionStatus()> askFinder;
    std::function<NotificationAuthorization()> notifications;
    // The personal folders the folder question reads once when answered yes.
    std::function<duruzivoza::PersonalFolderAccess()> personalFolders;
    // Opens the Full Disk Access pane of the system's settings; answers whether it opened.
    std::function<bool()> openFullDiskAccessSettings;
    // The permissions this system does not have: never asked for, shown as
    // such, and settled from the first reading.
    std::set<OnboardingPermission> lacking;

    // The composition gives this system's readers
    // (CompositionSteps::onboardingReaders()).

    // The live notification reading: blocks up to 2 seconds; never call it
    // on the main thread.
    static NotificationAuthorization notificationServer();
};

} // namespace deruzev
