#include "Interface/Cleanup/CleanupCard.h"

#include "Interface/Design/Components.h"
#include "Interface/Design/Spacing.h"

#include <QVBoxLayout>

namespace deruzev {

namespace {

constexpr double cardPadding = 20;

} // namespace

CleanupCard::CleanupCard(std::initializer_list<QWidget*> content, QWidget* parent)
    : QWidget(parent), stack_(new QWidget), layout_(new QVBoxLayout(stack_)) {
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(static_cast<int>(Spacing::extraSmall));
    stack_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    for (QWidget* part : content)
        addContent(part);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* card = new Card(cardPadding, stack_);
    // The stack fills the card's width; its parts keep to the leading edge.
    card->layout()->setAlignment(stack_, Qt::Alignment());
    outer->addWidget(card);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void CleanupCard::addContent(QWidget* part) {
    // Without an alignment a part may take the full width (wrapping text
    // does); what it draws keeps to the leading edge by its own alignment.
    layout_->addWidget(part);
}

} // namespace deruzev

#include "moc_CleanupCard.cpp"
