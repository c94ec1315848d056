#include "Interface/Applications/EmptyStateView.h"

#include "Interface/Design/Components.h"
#include "Interface/Design/DesignTokens.h"
#include "Interface/Design/SymbolGlyph.h"
#include "Interface/Design/TokenLabel.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace deruzev {

EmptyStateView::EmptyStateView(const QString& symbol, const QString& title, const QString& description,
                               const QString& actionTitle, std::function<void()> action, QWidget* parent)
    : QWidget(parent), symbol_(symbol) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(32, 32, 32, 32);
    column->setSpacing(8);
    column->addStretch(1);

    auto* glyph = new SymbolGlyph(symbol, 40, Brand::secondaryLabel());
    column->addWidget(glyph, 0, Qt::AlignHCenter);
    column->addSpacing(4);

    title_ = new TokenLabel(title, Brand::label());
    title_->setTextFormat(Qt::PlainText);
    title_->setFont(Typography::system(17, QFont::DemiBold));
    title_->setAlignment(Qt::AlignHCenter);
    title_->setWordWrap(true);
    title_->setAccessibleName(title);
    column->addWidget(title_);

    description_ = new TokenLabel(description, Brand::secondaryLabel());
    description_->setTextFormat(Qt::PlainText);
    description_->setFont(Typography::system(13));
    description_->setAlignment(Qt::AlignHCenter);
    description_->setWordWrap(true);
    description_->setMaximumWidth(420);
    description_->setAccessibleName(description);
    // Centred in a row of its own, so that the wrapped lines get their height.
    auto* line = new QHBoxLayout;
    line->addStretch(1);
    line->addWidget(description_, 4);
    line->addStretch(1);
    column->addLayout(line);

    if (action && !actionTitle.isEmpty()) {
        action_ = new QPushButton(actionTitle);
        action_->setFlat(true);
        action_->setCursor(Qt::PointingHandCursor);
        action_->setAccessibleName(actionTitle);
        action_->setStyleSheet(QStringLiteral("QPushButton { border: none; color: palette(link); }"));
        connect(action_, &QPushButton::clicked, this, [action = std::move(action)] { action(); });
        column->addWidget(action_, 0, Qt::AlignHCenter);
    }
    column->addStretch(1);
}

} // namespace deruzev

#include "moc_EmptyStateView.cpp"
