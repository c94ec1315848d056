#include "Interface/Onboarding/OnboardingTitle.h"

#include "Interface/Design/Components.h"
#include "Interface/Design/TokenLabel.h"

#include <QVBoxLayout>

namespace deruzev {

OnboardingTitle::OnboardingTitle(const QString& title, const QString& subtitle, Qt::Alignment alignment,
                                 QWidget* parent)
    : QWidget(parent) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);
    const Qt::Alignment horizontal = alignment & Qt::AlignHorizontal_Mask;
    title_ = new TokenLabel(title, Brand::label(), this);
    title_->setObjectName("onboarding.title");
    title_->setFont(Typography::system(26, QFont::Bold));
    title_->setWordWrap(true);
    title_->setAlignment(horizontal | Qt::AlignVCenter);
    subtitle_ = new TokenLabel(subtitle, Brand::secondaryLabel(), this);
    subtitle_->setObjectName("onboarding.subtitle");
    subtitle_->setFont(Typography::system(15));
    subtitle_->setWordWrap(true);
    subtitle_->setAlignment(horizontal | Qt::AlignTop);
    // Both take the full width, so the subtitle wraps across all of it.
    stack->addWidget(title_);
    stack->addWidget(subtitle_);
}

} // namespace deruzev

#include "moc_OnboardingTitle.cpp"
