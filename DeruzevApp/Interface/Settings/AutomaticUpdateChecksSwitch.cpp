#include "Interface/Settings/AutomaticUpdateChecksSwitch.h"

#include "Interface/Design/CardSwitchRow.h"
#include "Interface/Design/Components.h"
#include "Interface/Design/TokenLabel.h"
#include "Interface/Settings/SettingsForm.h"
#include "Store/Text/QtText.h"
#include "Support/Localization.h"

#include <QCheckBox>
#include <QVBoxLayout>

namespace deruzev {

namespace {

// The reason an updater cannot update, else the feed's host line.
std::optional<QString> updateChecksDetailOf(const AppUpdater& updater) {
    auto line = updater.unavailableReason();
    if (!line) {
        line = updater.checksDetail();
    }
    return line ? std::optional<QString>(QString::fromStdString(*line)) : std::nullopt;
}

} // namespace

AutomaticUpdateChecksSwitch::AutomaticUpdateChecksSwitch(Arrangement arrangement, AppUpdater& updater, QWidget* parent)
    : QWidget(parent), arrangement_(arrangement), updater_(&updater) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto write = [this](bool on) {
        updater_->controls().setAutomaticallyChecksForUpdates(on);
        // An updater that ignores the write keeps its value: show that.
        update();
    };
    if (arrangement_ == Arrangement::form) {
        formToggle_ = new SettingsSwitch(localizedText("settings.updates.automatic"), std::nullopt, this);
        column->addWidget(formToggle_);
        connect(formToggle_, &QCheckBox::clicked, this, write);
        formDetail_ = new TokenLabel(QString(), Brand::secondaryLabel(), this);
        formDetail_->setFont(Typography::system(11));
        formDetail_->setWordWrap(true);
        column->addWidget(formDetail_);
    } else {
        card_ = new CardSwitchRow(localizedText("settings.updates.automatic"), updateChecksDetailOf(updater),
                                  updater.automaticallyChecksForUpdates(), write, this);
        column->addWidget(card_);
    }
    connect(updater_, &AppUpdater::flagsChanged, this, [this] { update(); });
    update();
}

void AutomaticUpdateChecksSwitch::update() {
    const bool on = updater_->automaticallyChecksForUpdates();
    const bool usable = !updater_->unavailableReason();
    const auto detail = updateChecksDetailOf(*updater_);
    if (formToggle_) {
        formToggle_->setChecked(on);
        formToggle_->setEnabled(usable);
        formDetail_->setText(detail.value_or(QString()));
        formDetail_->setVisible(detail.has_value());
    } else {
        card_->setOn(on);
        card_->toggle().setEnabled(usable);
        card_->setDetail(detail);
    }
}

bool AutomaticUpdateChecksSwitch::isOn() const { return toggle().isChecked(); }

bool AutomaticUpdateChecksSwitch::isSwitchEnabled() const { return toggle().isEnabled(); }

QString AutomaticUpdateChecksSwitch::detailText() const {
    if (formDetail_) {
        return formDetail_->isHidden() ? QString() : formDetail_->text();
    }
    return card_->detailLabel() ? card_->detailLabel()->text() : QString();
}

QAbstractButton& AutomaticUpdateChecksSwitch::toggle() const {
    if (formToggle_) {
        return *formToggle_;
    }
    return card_->toggle();
}

} // namespace deruzev

#include "moc_AutomaticUpdateChecksSwitch.cpp"
