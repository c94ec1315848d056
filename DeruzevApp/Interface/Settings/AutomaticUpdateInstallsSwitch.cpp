#include "Interface/Settings/AutomaticUpdateInstallsSwitch.h"

#include "Interface/Settings/SettingsForm.h"
#include "Store/Text/QtText.h"
#include "Support/Localization.h"

#include <QCheckBox>
#include <QVBoxLayout>

namespace deruzev {

AutomaticUpdateInstallsSwitch::AutomaticUpdateInstallsSwitch(AppUpdater& updater, QWidget* parent)
    : QWidget(parent), updater_(&updater),
      toggle_(new SettingsSwitch(localizedText("settings.updates.install"), std::nullopt, this)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(toggle_);
    connect(toggle_, &QCheckBox::clicked, this, [this](bool on) {
        updater_->controls().setAutomaticallyDownloadsUpdates(on);
        update();
    });
    connect(updater_, &AppUpdater::flagsChanged, this, [this] { update(); });
    update();
}

void AutomaticUpdateInstallsSwitch::update() {
    toggle_->setChecked(updater_->automaticallyDownloadsUpdates());
    toggle_->setEnabled(updater_->automaticallyChecksForUpdates() && updater_->allowsAutomaticUpdates() &&
                        !updater_->unavailableReason());
}

bool AutomaticUpdateInstallsSwitch::isOn() const { return toggle_->isChecked(); }

bool AutomaticUpdateInstallsSwitch::isSwitchEnabled() const { return toggle_->isEnabled(); }

QAbstractButton& AutomaticUpdateInstallsSwitch::toggle() const { return *toggle_; }

} // namespace deruzev

#include "moc_AutomaticUpdateInstallsSwitch.cpp"
