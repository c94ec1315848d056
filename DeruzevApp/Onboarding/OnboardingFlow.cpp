/*
 * Decides from stored defaults whether the first-run flow shows and at which page, and clears that
 * state when it finishes.
 */
#include "Onboarding/OnboardingFlow.h"

namespace deruzev {

OnboardingFlow::OnboardingFlow(Preferences& preferences, UserDefaults& defaults, OnboardingReaders readers)
    : preferences_(&preferences), defaults_(&defaults), readers_(readers) {
    isActive_ = !FirstRunGate(defaults).hasExplained();
    if (isActive_ && defaults.contains(pageKey)) {
        resumesSavedPage_ = true;
        page_ = static_cast<int>(defaults.integer(pageKey));
    }
}

void OnboardingFlow::finish() {
    // Stored state is settled before the signal and onFinish, so handlers that read it find the
    // gate passed.
    FirstRunGate::markExplained(*defaults_);
    defaults_->remove(pageKey);
    if (isActive_) {
        isActive_ = false;
        emit isActiveChanged();
    }
    if (onFinish) {
        onFinish();
    }
}

} // namespace deruzev
