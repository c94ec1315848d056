#pragma once

#include "Interface/Design/Spacing.h"
#include "Interface/Motion/MotionValue.h"
#include "Store/Onboarding/OnboardingPage.h"

#include <QWidget>
#include <set>
#include <vector>

namespace deruzev {

// The strip of step markers: one capsule per permission shown, in step order, 6
// apart, 8 high; the current step's capsule is 26 wide, the others 8. A
// capsule is filled with the accent when it is current or its permission is
// settled, with the meter track otherwise. Changes move with the settle
// animation, on the given timers; a change while one moves starts from what
// shows then.
class OnboardingProgress : public QWidget {
    Q_OBJECT
public:
    struct Capsule {
        double width = 0;
        bool filled = false;
        bool operator==(const Capsule&) const = default;
    };
    static constexpr double capsuleHeight = 8;
    static constexpr double narrowWidth = 8;
    static constexpr double wideWidth = 26;
    static constexpr double capsuleSpacing = Spacing::extraSmall;

    // One capsule per permission of `shown` (every permission by default).
    OnboardingProgress(const OnboardingPage& page, const std::set<OnboardingPermission>& settled, Timers& timers,
                       QWidget* parent = nullptr,
                       std::vector<OnboardingPermission> shown = {allOnboardingPermissions.begin(),
                                                                  allOnboardingPermissions.end()});

    void setState(const OnboardingPage& page, const std::set<OnboardingPermission>& settled);
    // The capsules as they end up (not as an animation shows them).
    const std::vector<Capsule>& capsules() const { return target_; }
    // The capsules' widths as drawn now.
    std::vector<double> shownWidths() const;
    // How far the last change has moved (0 to 1).
    double change() const { return progress_.value(); }
    static std::vector<Capsule> capsulesFor(const OnboardingPage& page, const std::set<OnboardingPermission>& settled,
                                            const std::vector<OnboardingPermission>& shown = {
                                                allOnboardingPermissions.begin(), allOnboardingPermissions.end()});

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<OnboardingPermission> shown_;
    std::vector<Capsule> from_;
    std::vector<Capsule> target_;
    MotionValue progress_;
};

} // namespace deruzev
