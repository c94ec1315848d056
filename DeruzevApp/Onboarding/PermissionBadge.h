#pragma once

#include "DesignTokens.h"
#include "Onboarding/OnboardingPermission.h"

#include <QWidget>
#include <optional>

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

    PermissionBadge(OnboardingPermission permission, duruzivoza::PermissionStatus status, bool lacking = false,
                    QWidget* parent = nullptr);

    void setStatus(duruzivoza::PermissionStatus status, bool lacking);
    const Look& look() const { return look_; }
    static Look lookFor(OnboardingPermission permission, duruzivoza::PermissionStatus status, bool lacking);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    OnboardingPermission permission_;
    Look look_;
};

} // namespace deruzev
