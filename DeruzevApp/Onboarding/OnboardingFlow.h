#pragma once

#include "Preferences.h"
#include "Shell/FirstRunGate.h"
#include "UserDefaults.h"

#include <QObject>
#include <functional>

namespace deruzev {

// The permission readers the onboarding pages show; the pages themselves are
// built later, so there is nothing to read yet.
struct OnboardingReaders {
    static OnboardingReaders live() { return {}; }
};

// The first-run flow: whether it shows, where it resumes and what happens when
// the user finishes it.
class OnboardingFlow : public QObject {
    Q_OBJECT
public:
    static constexpr const char* pageKey = "onboarding.page";

    // Decides at once whether onboarding shows: when the gate over `defaults`
    // has not been passed. A page saved by an earlier launch is resumed.
    OnboardingFlow(Preferences& preferences, UserDefaults& defaults, OnboardingReaders readers = {});

    bool isActive() const { return isActive_; }
    bool resumesSavedPage() const { return resumesSavedPage_; }
    int page() const { return page_; }

    // Run by finish(); kept afterwards.
    std::function<void()> onFinish;

    // Passes the gate, forgets the saved page, ends onboarding and then runs
    // onFinish when set.
    void finish();

signals:
    void isActiveChanged();

private:
    Preferences* preferences_;
    UserDefaults* defaults_;
    OnboardingReaders readers_;
    bool isActive_ = false;
    bool resumesSavedPage_ = false;
    int page_ = 0;
};

} // namespace deruzev
