/*
 * Builds a row of texts with a hand-painted switch at its trailing edge. A click flips the switch
 * first and then hands the new value to write_, while setOn changes the shown value without a
 * write.
 */
#include "Interface/Design/CardSwitchRow.h"

#include "Interface/Design/Components.h"
#include "Interface/Design/TokenLabel.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace deruzev {

SwitchToggle::SwitchToggle(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize SwitchToggle::sizeHint() const { return {32, 18}; }

void SwitchToggle::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setOpacity(isEnabled() ? 1.0 : 0.45);
    // One point stays free on each side, so the 32 by 18 widget holds a 30 by 16 track.
    paintSwitch(painter, QRectF(rect()).adjusted(1, 1, -1, -1), isChecked(), layoutDirection());
}

CardSwitchRow::CardSwitchRow(const QString& title, std::optional<QString> detail, bool isOn,
                             std::function<void(bool)> write, QWidget* parent)
    : QWidget(parent), toggle_(new SwitchToggle(this)), write_(std::move(write)) {
    // The row takes the card's width, so the detail wraps across all of it.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* titleLabel = new TokenLabel(title, Brand::label(), this);
    texts->addWidget(titleLabel);
    row->addLayout(texts, 1);
    row->addSpacing(12);
    row->addWidget(toggle_, 0, Qt::AlignVCenter);
    toggle_->setAccessibleName(title);
    toggle_->setChecked(isOn);
    // clicked is not emitted by setChecked, so an owner that answers a change with setOn does not
    // set off another write.
    connect(toggle_, &QAbstractButton::clicked, this, [this](bool on) {
        if (write_) {
            write_(on);
        }
    });
    setDetail(std::move(detail));
}

void CardSwitchRow::setOn(bool on) {
    if (toggle_->isChecked() != on) {
        toggle_->setChecked(on);
    }
}

bool CardSwitchRow::isOn() const { return toggle_->isChecked(); }

void CardSwitchRow::setDetail(std::optional<QString> detail) {
    if (!detail) {
        // Deleting the label also takes it out of the layout. detail_ must become null, so that a
        // later detail makes a new label.
        delete detail_;
        detail_ = nullptr;
        return;
    }
    if (!detail_) {
        detail_ = new TokenLabel(*detail, Brand::secondaryLabel(), this);
        detail_->setFont(Typography::system(11));
        detail_->setWordWrap(true);
        // Item 0 is the texts column, which the constructor adds first; putting another item
        // before it would break this cast.
        static_cast<QBoxLayout*>(layout()->itemAt(0)->layout())->addWidget(detail_);
    }
    detail_->setText(*detail);
}

} // namespace deruzev

#include "moc_CardSwitchRow.cpp"
