#include "Interface/Onboarding/PermissionSummaryRow.h"

#include "Interface/Design/Components.h"
#include "Interface/Design/SymbolGlyph.h"
#include "Interface/Design/TokenLabel.h"
#include "Interface/Onboarding/PermissionBadge.h"
#include "Interface/Onboarding/SymbolChip.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace deruzev {

PermissionSummaryRow::PermissionSummaryRow(OnboardingPermission permission, duruzivoza::PermissionStatus status,
                                           bool opensItsStep, bool lacking, Timers& timers, QWidget* parent)
    : QAbstractButton(parent), permission_(permission) {
    setObjectName(QStringLiteral("onboarding.row.") + QString::fromLatin1(rawValue(permission).data()));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 12, 0, 12);
    row->setSpacing(14);
    chip_ = new SymbolChip(QString::fromLatin1(OnboardingPermissionText::symbolName(permission).data()), 34,
                           Brand::accent(), Brand::accentWash(), this);
    row->addWidget(chip_, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title =
        new TokenLabel(QString::fromStdString(OnboardingPermissionText::title(permission)), Brand::label(), this);
    title->setFont(Typography::system(12, QFont::DemiBold));
    auto* summary = new TokenLabel(QString::fromStdString(OnboardingPermissionText::summary(permission)),
                                   Brand::secondaryLabel(), this);
    summary->setFont(Typography::system(12));
    summary->setWordWrap(true);
    texts->addWidget(title);
    texts->addWidget(summary);
    row->addLayout(texts, 1);
    row->addSpacing(12);
    badge_ = new PermissionBadge(permission, status, lacking, timers, this);
    row->addWidget(badge_, 0, Qt::AlignVCenter);
    if (opensItsStep) {
        chevron_ = new SymbolGlyph(QStringLiteral("chevron.forward"), chevronSize, Brand::tertiaryLabel(), this);
        chevron_->setObjectName("onboarding.row.chevron");
        row->addWidget(chevron_, 0, Qt::AlignVCenter);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
    } else {
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    setAccessibleName(title->text());
}

void PermissionSummaryRow::setStatus(duruzivoza::PermissionStatus status, bool lacking) {
    badge_->setStatus(status, lacking);
}

} // namespace deruzev

#include "moc_PermissionSummaryRow.cpp"
