#pragma once

#include "Interface/Design/DesignTokens.h"
#include "Interface/Motion/MotionValue.h"
#include "Store/Onboarding/OnboardingPermission.h"

#include <QWidget>
#include <optional>

class QPainter;

namespace deruzev {

// A permission's state as a small outlined capsule: an optional status icon
// and the permission's word for the status, in the badge colour. A
// permission this system lacks reads "not on this system" in the quiet look.
class PermissionBadge : public QWidget {
    Q_OBJECT
public:
    struct Look {
        std::optional<QString> icon;
        AppearanceColor colour;
        AppearanceColor outline;
        QString text;
    };

    PermissionBadge(OnboardingPermission permission, duruzivoza::PermissionStatus status, bool lacking, Timers& timers,
                    QWidget* parent = nullptr);

    void setStatus(duruzivoza::PermissionStatus status, bool lacking);
    const Look& look() const { return look_; }
    // A new status fades in over the old one (Brand::settle): 0 the old
    // look, 1 the new.
    double change() const { return change_.value(); }
    static Look lookFor(OnboardingPermission permission, duruzivoza::PermissionStatus status, bool lacking);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void paintLook(QPainter& painter, const Look& look, double opacity) const;

    OnboardingPermission permission_;
    Look look_;
    Look previous_;
    MotionValue change_;
};

} // namespace deruzev
