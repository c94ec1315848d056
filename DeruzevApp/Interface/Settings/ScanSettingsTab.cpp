#include "Interface/Settings/ScanSettingsTab.h"

#include "Interface/Motion/Disclosure.h"
#include "Interface/Settings/SettingsCallout.h"
#include "Interface/Settings/SettingsForm.h"
#include "Store/Settings/Preferences.h"
#include "Store/Text/QtText.h"
#include "Support/DurationText.h"
#include "Support/Localization.h"

#include <QLabel>
#include <QVBoxLayout>

namespace deruzev {
ScanSettingsTab::ScanSettingsTab(const SettingsEnvironment& environment, QWidget* parent)
    : QWidget(parent), environment_(environment), preferences_(environment.preferences) {
    setObjectName(QStringLiteral("settings.scan"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* form = new SettingsForm(this);
    outer->addWidget(form);
    auto* content = form->content();

    auto* modules = form->addSection(localizedText("settings.scan.modules.title"));
    for (const ScanModule module : ScanModules::allCases()) {
        auto* toggle = new SettingsSwitch(QString::fromStdString(ScanModules::title(module)),
                                          QString::fromLatin1(ScanModules::symbolName(module).data()), content);
        toggle->setObjectName(QString::fromStdString(ScanModules::id(module)));
        modules->addWidget(toggle);
        modules_[module] = toggle;
        connect(toggle, &SettingsSwitch::clicked, this,
                [this, module](bool on) { preferences_->setEnabled(on, module); });
    }
    noModules_ =
        new SettingsCallout(duruzivoza::RiskTier::off, localizedText("settings.scan.modules.none"), nullptr, content);
    modules->addWidget(noModules_);

    auto* folders = form->addSection(localizedText("settings.scan.protected.title"));
    protected_ = new SettingsSwitch(localizedText("settings.scan.protected.toggle"), std::nullopt, content);
    folders->addWidget(protected_);
    protectedCaution_ = new SettingsCallout(duruzivoza::RiskTier::off, localizedText("settings.scan.protected.caution"),
                                            nullptr, content);
    protectedCautionRoom_ = SettingsForm::addUnfoldingRow(
        folders, SettingsForm::detailLine(localizedText("settings.scan.protected.detail"), content), protectedCaution_,
        Brand::settle(), environment.timers);
    connect(protected_, &SettingsSwitch::clicked, this, [this](bool on) { answerProtectedFolders(on); });

    auto* staleRows = form->addSection();
    stale_ = new SettingsPicker(localizedText("settings.scan.stale.title"), content);
    for (const int days : Preferences::staleTemporaryDayOptions) {
        stale_->addChoice(QString::fromStdString(duruzivoza::DurationText::days(days * 86400.0)), days);
    }
    staleRows->addWidget(stale_);
    staleCaution_ =
        new SettingsCallout(duruzivoza::RiskTier::off, localizedText("settings.scan.stale.caution"), nullptr, content);
    staleCautionRoom_ = SettingsForm::addUnfoldingRow(
        staleRows, SettingsForm::detailLine(localizedText("settings.scan.stale.detail"), content), staleCaution_,
        Brand::settle(), environment.timers);
    connect(stale_, &SettingsPicker::chosen, this,
            [this](const QVariant& value) { preferences_->setStaleTemporaryDays(value.toInt()); });

    auto* activeRows = form->addSection();
    active_ = new SettingsPicker(localizedText("settings.scan.active.title"), content);
    for (const int hours : Preferences::activeTemporaryHourOptions) {
        active_->addChoice(QString::fromStdString(duruzivoza::DurationText::hours(hours * 3600.0)), hours);
    }
    activeRows->addWidget(active_);
    activeRows->addWidget(SettingsForm::detailLine(localizedText("settings.scan.active.detail"), content));
    connect(active_, &SettingsPicker::chosen, this,
            [this](const QVariant& value) { preferences_->setActiveTemporaryHours(value.toInt()); });

    notice_ = new SettingsRescanNotice(*environment.store, content);
    form->addWidget(notice_);

    for (auto changed : {&Preferences::disabledModuleIDsChanged, &Preferences::scansProtectedFoldersChanged,
                         &Preferences::staleTemporaryDaysChanged, &Preferences::activeTemporaryHoursChanged}) {
        connect(preferences_, changed, this, &ScanSettingsTab::refresh);
    }
    refresh();
}

void ScanSettingsTab::refresh() {
    const auto& disabled = preferences_->disabledModuleIDs();
    for (const auto& [module, toggle] : modules_) {
        toggle->showOn(!disabled.contains(ScanModules::id(module)));
    }
    SettingsForm::setPresent(noModules_, preferences_->disabledModules().size() == ScanModules::allCases().size());
    protected_->showOn(preferences_->scansProtectedFolders());
    protectedCautionRoom_->setOpen(preferences_->scansProtectedFolders());
    stale_->select(preferences_->staleTemporaryDays());
    staleCautionRoom_->setOpen(preferences_->staleTemporaryDays() < Preferences::defaultStaleTemporaryDays);
    active_->select(preferences_->activeTemporaryHours());
}

void ScanSettingsTab::answerProtectedFolders(bool scans) {
    preferences_->setScansProtectedFolders(scans);
    preferences_->setHasAnsweredPersonalFolders(true);
    if (!scans) {
        return; // nothing is revoked and nothing is read
    }
    // Reading each folder once is what makes the desktop ask for it.
    duruzivoza::PersonalFolderAccess access(environment_.homeDirectory, environment_.readFolder);
    environment_.inBackground([access] { access.request(); });
}

} // namespace deruzev

#include "moc_ScanSettingsTab.cpp"
