#pragma once

#include "Onboarding/OnboardingFlow.h"
#include "UserDefaults.h"

#include <QObject>
#include <optional>
#include <string>

namespace deruzev {

// The software-update glue. Software comes from the system's package manager
// here, so the updater downloads and runs nothing; what exists is its start at
// launch, which waits while onboarding shows.
class AppUpdater : public QObject {
    Q_OBJECT
public:
    // The version waiting to be installed; never one here.
    const std::optional<std::string>& waitingVersion() const { return waitingVersion_; }
    bool isStarted() const { return started_; }

    // Starts now unless onboarding shows; otherwise when onboarding finishes.
    void startAtLaunch(OnboardingFlow& onboarding, UserDefaults& defaults) {
        (void)defaults;
        if (!onboarding.isActive()) {
            start();
            return;
        }
        onboarding.onFinish = [this] { start(); };
    }

    void start() { started_ = true; }

signals:
    void waitingVersionChanged();

private:
    std::optional<std::string> waitingVersion_;
    bool started_ = false;
};

} // namespace deruzev
