#pragma once

#include "Store/Onboarding/OnboardingPermission.h"
#include "Store/Threads/Timers.h"

#include <QAbstractButton>

class QLabel;

namespace deruzev {

class PermissionBadge;
class SymbolChip;
class SymbolGlyph;

// One permission in a summary: its tile, title and summary, its badge, and,
// when the row leads to the permission's step, a chevron; only then does the
// row take clicks and focus (it is a button).
class PermissionSummaryRow : public QAbstractButton {
    Q_OBJECT
public:
    PermissionSummaryRow(OnboardingPermission permission, duruzivoza::PermissionStatus status, bool opensItsStep,
                         bool lacking, Timers& timers, QWidget* parent = nullptr);

    OnboardingPermission permission() const { return permission_; }
    bool opensItsStep() const { return chevron_ != nullptr; }
    void setStatus(duruzivoza::PermissionStatus status, bool lacking);
    PermissionBadge& badge() const { return *badge_; }
    SymbolChip& chip() const { return *chip_; }
    // Null without opensItsStep. A caption-sized symbol, as tall as the
    // summary's letters.
    static constexpr double chevronSize = 14;
    SymbolGlyph* chevron() const { return chevron_; }

protected:
    // Its children draw it; keyboard focus shows as the design's ring.
    void paintEvent(QPaintEvent*) override {}

private:
    OnboardingPermission permission_;
    SymbolChip* chip_;
    PermissionBadge* badge_;
    SymbolGlyph* chevron_ = nullptr;
};

} // namespace deruzev
