#include "Interface/Onboarding/OnboardingPageLayout.h"

#include "Interface/Design/Components.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace deruzev {

OnboardingPageLayout::OnboardingPageLayout(Qt::Alignment alignment, QWidget* parent)
    : QScrollArea(parent), alignment_(alignment) {
    setObjectName("onboarding.page");
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);

    auto* surface = new QWidget;
    auto* outer = new QVBoxLayout(surface);
    outer->setContentsMargins(0, verticalPadding, 0, verticalPadding);
    outer->setSpacing(0);
    outer->addStretch(1);

    column_ = new QWidget(surface);
    column_->setObjectName("onboarding.column");
    column_->setFixedWidth(columnWidth);
    auto* stack = new QVBoxLayout(column_);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(32);
    content_ = new QVBoxLayout;
    content_->setSpacing(20);
    stack->addLayout(content_);
    footer_ = new QHBoxLayout;
    footer_->setSpacing(10);
    stack->addLayout(footer_);

    auto* centred = new QHBoxLayout;
    centred->setContentsMargins(0, 0, 0, 0);
    centred->addStretch(1);
    centred->addWidget(column_);
    centred->addStretch(1);
    outer->addLayout(centred);
    outer->addStretch(1);
    setWidget(surface);
    // The scroll area fills what it is given with the palette's window
    // colour; the page lies on the view's backdrop instead, so the header
    // above it is no band of another colour.
    surface->setAutoFillBackground(false);
}

void OnboardingPageLayout::addContent(QWidget* widget) {
    // Only what does not wrap is centred at its own width.
    const bool wraps = widget->hasHeightForWidth() || widget->layout() != nullptr;
    if ((alignment_ & Qt::AlignHCenter) && !wraps) {
        content_->addWidget(widget, 0, Qt::AlignHCenter);
    } else {
        content_->addWidget(widget);
    }
}

OnboardingCard::OnboardingCard(double padding, QWidget* content, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    const int margin = static_cast<int>(padding);
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->addWidget(content);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void OnboardingCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintCardSurface(painter, QRectF(rect()));
}

OnboardingDivider::OnboardingDivider(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

void OnboardingDivider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setOpacity(0.5);
    painter.fillRect(rect(), Brand::chipEdge().current());
}

} // namespace deruzev

#include "moc_OnboardingPageLayout.cpp"
