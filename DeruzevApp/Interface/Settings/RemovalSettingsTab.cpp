#include "Interface/Settings/RemovalSettingsTab.h"

#include "Interface/Motion/Disclosure.h"
#include "Interface/Settings/SettingsCallout.h"
#include "Interface/Settings/SettingsForm.h"
#include "Store/Settings/Preferences.h"
#include "Store/Text/QtText.h"
#include "Support/Localization.h"

#include <QButtonGroup>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

namespace deruzev {
RemovalSettingsTab::RemovalSettingsTab(const SettingsEnvironment& environment, QWidget* parent)
    : QWidget(parent), preferences_(environment.preferences) {
    setObjectName(QStringLiteral("settings.removal"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* form = new SettingsForm(this);
    outer->addWidget(form);

    auto* rows = form->addSection(localizedText("settings.removal.title"));
    auto* group = new QButtonGroup(this);
    auto addOption = [&](duruzivoza::RemovalPreference method, std::string_view detailKey) {
        auto* button = new QRadioButton(QString::fromStdString(duruzivoza::label(method)));
        button->setAccessibleName(button->text());
        button->setObjectName(QString::fromLatin1(duruzivoza::rawValue(method).data()));
        auto* column = new QVBoxLayout;
        column->setSpacing(2);
        column->addWidget(button);
        auto* detail = SettingsForm::detailLine(localizedText(detailKey), form->content());
        detail->setContentsMargins(22, 0, 0, 0);
        column->addWidget(detail);
        rows->addLayout(column);
        group->addButton(button);
        connect(button, &QRadioButton::clicked, this, [this, method] { preferences_->setRemovalMethod(method); });
        return button;
    };
    trash_ = addOption(duruzivoza::RemovalPreference::trash, "settings.removal.trash.detail");
    permanent_ = addOption(duruzivoza::RemovalPreference::permanent, "settings.removal.permanent.detail");
    warning_ = new SettingsCallout(duruzivoza::RiskTier::locked, localizedText("settings.removal.permanent.warning"),
                                   nullptr, form->content());
    warningRoom_ = SettingsForm::addUnfoldingRow(
        rows, SettingsForm::detailLine(localizedText("settings.removal.rows_follow"), form->content()), warning_,
        Brand::settle(), environment.timers);

    notice_ = new SettingsRescanNotice(*environment.store, form->content());
    form->addWidget(notice_);

    connect(preferences_, &Preferences::removalMethodChanged, this, &RemovalSettingsTab::refresh);
    refresh();
}

QRadioButton* RemovalSettingsTab::option(duruzivoza::RemovalPreference method) const {
    return method == duruzivoza::RemovalPreference::trash ? trash_ : permanent_;
}

void RemovalSettingsTab::refresh() {
    const auto method = preferences_->removalMethod();
    option(method)->setChecked(true);
    warningRoom_->setOpen(method == duruzivoza::RemovalPreference::permanent);
}

} // namespace deruzev

#include "moc_RemovalSettingsTab.cpp"
