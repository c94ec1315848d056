#pragma once

#include "Store/Onboarding/OnboardingPermission.h"

#include <QString>
#include <optional>
#include <set>

namespace deruzev {

// One page of onboarding: the welcome, the overview of the permissions, the
// step of one permission, and the closing page.
class OnboardingPage {
public:
    enum class Kind { welcome, overview, step, done };

    static OnboardingPage welcome() { return OnboardingPage(Kind::welcome); }
    static OnboardingPage overview() { return OnboardingPage(Kind::overview); }
    static OnboardingPage step(OnboardingPermission permission) { return OnboardingPage(Kind::step, permission); }
    static OnboardingPage done() { return OnboardingPage(Kind::done); }

    Kind kind() const { return kind_; }
    bool isStep() const { return kind_ == Kind::step; }
    // The step's permission; nothing on any other page.
    std::optional<OnboardingPermission> permission() const;

    // "welcome", "overview", "done", or "step." and the permission's raw value.
    QString storedValue() const;
    // The page of an exact stored value (case-sensitive); nothing otherwise.
    static std::optional<OnboardingPage> fromStoredValue(const QString& stored);

    // The step of the first permission after `after` (from the first one
    // when none is given) that is not settled; the closing page when none is left.
    static OnboardingPage following(std::optional<OnboardingPermission> after,
                                    const std::set<OnboardingPermission>& settled);
    // The overview before the first step, otherwise the step just before.
    static OnboardingPage preceding(OnboardingPermission permission);

    bool operator==(const OnboardingPage& other) const {
        return kind_ == other.kind_ && (kind_ != Kind::step || permission_ == other.permission_);
    }

private:
    explicit OnboardingPage(Kind kind, OnboardingPermission permission = OnboardingPermission::fullDiskAccess)
        : kind_(kind), permission_(permission) {}

    Kind kind_;
    OnboardingPermission permission_;
};

} // namespace deruzev
