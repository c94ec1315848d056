#pragma once

#include "Store/Onboarding/OnboardingFlow.h"
#include "Store/Settings/UserDefaults.h"
#include "Store/Shell/UpdaterControls.h"

#include <QObject>
#include <QPointer>
#include <memory>
#include <optional>
#include <string>

namespace deruzev {

// The application's side of its updater: mirrors the updater's four flags,
// starts it once onboarding is out of the way, and keeps the version of an
// update a scheduled check announced until the user attends to it.
//
// An updater that names an unavailable reason (a package-manager install, the
// live one here) keeps every control off: no check can be started, and the
// views show the reason instead.
class AppUpdater : public QObject {
    Q_OBJECT
public:
    // Launches that put off the start because onboarding was showing.
    static constexpr const char* launchesWaitedKey = "updates.launchesWaitedForOnboarding";

    // The updater of this build (package-manager updates: unavailable).
    AppUpdater();
    explicit AppUpdater(std::unique_ptr<UpdaterControls> controls);

    bool canCheckForUpdates() const { return canCheckForUpdates_; }
    bool automaticallyChecksForUpdates() const { return automaticallyChecksForUpdates_; }
    bool automaticallyDownloadsUpdates() const { return automaticallyDownloadsUpdates_; }
    bool allowsAutomaticUpdates() const { return allowsAutomaticUpdates_; }
    const std::optional<std::string>& waitingVersion() const { return waitingVersion_; }
    bool hasStarted() const { return hasStarted_; }

    UpdaterControls& controls() { return *controls_; }
    const UpdaterControls& controls() const { return *controls_; }
    // Why updates cannot be had from here; none when they can.
    std::optional<std::string> unavailableReason() const { return controls_->unavailableReason(); }
    // The checks switch's detail line: the feed's host, or none without one.
    std::optional<std::string> checksDetail() const;

    // Starts now, or when onboarding finishes: at most two launches wait for
    // it, the second only when it resumed a saved onboarding page.
    void startAtLaunch(OnboardingFlow& onboarding, UserDefaults& defaults);
    // Starts the updater once; a failed start is logged and not tried again.
    void start();
    // What the check button and the panel's update alert do.
    void checkNow();

    // The updater is about to show an update.
    void updateWillShow(const std::string& version, bool userInitiated);
    // The user attended to the update, or its cycle ended.
    void waitingUpdateSeen();

signals:
    void flagsChanged();
    void waitingVersionChanged();

private:
    void mirror();

    std::unique_ptr<UpdaterControls> controls_;
    bool canCheckForUpdates_ = false;
    bool automaticallyChecksForUpdates_ = false;
    bool automaticallyDownloadsUpdates_ = false;
    bool allowsAutomaticUpdates_ = false;
    std::optional<std::string> waitingVersion_;
    UpdaterControls::Observation observation_;
    bool hasStarted_ = false;
};

// The four events an updater's user driver sends; each reaches the wrapper,
// and none does anything once the wrapper is gone.
class GentleUpdateReminders {
public:
    explicit GentleUpdateReminders(AppUpdater* updater = nullptr) : updater_(updater) {}
    void setUpdater(AppUpdater* updater) { updater_ = updater; }

    bool supportsGentleScheduledUpdateReminders() const { return true; }
    // Whether the updater itself shows the update is not used.
    void willHandleShowingUpdate(bool handleShowingUpdate, const std::string& displayVersion, bool userInitiated);
    void didReceiveAttention();
    void willFinishUpdateSession();

private:
    QPointer<AppUpdater> updater_;
};

} // namespace deruzev
