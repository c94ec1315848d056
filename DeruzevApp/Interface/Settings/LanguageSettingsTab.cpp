#include "Interface/Settings/LanguageSettingsTab.h"

#include "Interface/Design/Components.h"
#include "Interface/Settings/SettingsCallout.h"
#include "Interface/Settings/SettingsForm.h"
#include "Store/Sessions/CleanerStore.h"
#include "Store/Sessions/CleanupSession.h"
#include "Store/Settings/Preferences.h"
#include "Store/Text/QtText.h"
#include "Support/Localization.h"

#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace deruzev {
namespace {

bool hasTexts(LanguagePreference language, const std::vector<std::string>& available) {
    const auto identifier = LanguagePreferences::localeIdentifier(language);
    if (!identifier) {
        return false;
    }
    // "de" is met by "de" or a regional "de-DE"; "pt-PT" by itself or a bare
    // "pt", never by another region or script ("pt-BR", "zh-Hant").
    const bool bare = identifier->find('-') == std::string::npos;
    const auto base = identifier->substr(0, identifier->find('-'));
    return std::any_of(available.begin(), available.end(), [&](const std::string& shipped) {
        return shipped == *identifier || shipped == base || (bare && shipped.substr(0, shipped.find('-')) == base);
    });
}

} // namespace

std::vector<LanguagePreference> LanguageSettingsTab::offered(const std::vector<std::string>& availableLanguages,
                                                             LanguagePreference stored) {
    std::vector<LanguagePreference> choices{LanguagePreference::system};
    for (const auto language : LanguagePreferences::translations()) {
        if (language == stored || hasTexts(language, availableLanguages)) {
            choices.push_back(language);
        }
    }
    return choices;
}

LanguageSettingsTab::LanguageSettingsTab(const SettingsEnvironment& environment, QWidget* parent)
    : QWidget(parent), environment_(environment), preferences_(environment.preferences) {
    setObjectName(QStringLiteral("settings.language"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* form = new SettingsForm(this);
    outer->addWidget(form);
    auto* content = form->content();

    auto* rows = form->addSection(localizedText("settings.language.title"));
    picker_ = new SettingsPicker(localizedText("settings.language.title"), content);
    const auto available = environment_.availableLanguages ? environment_.availableLanguages()
                                                           : duruzivoza::Localization::availableLanguages();
    for (const auto language : offered(available, preferences_->language())) {
        picker_->addChoice(QString::fromStdString(LanguagePreferences::label(language)),
                           QString::fromLatin1(LanguagePreferences::rawValue(language).data()));
        if (language == LanguagePreference::system) {
            picker_->addSeparator();
        }
    }
    rows->addWidget(picker_);
    connect(picker_, &SettingsPicker::chosen, this, [this](const QVariant& value) {
        if (const auto language = LanguagePreferences::fromRawValue(value.toString().toStdString())) {
            preferences_->setLanguage(*language);
        }
    });

    relaunch_ = new CapsuleButton(localizedText("settings.language.relaunch"), CapsuleStyle::secondary);
    relaunch_->setObjectName(QStringLiteral("settings.language.relaunch"));
    relaunch_->setAccessibleName(relaunch_->text());
    restart_ = new SettingsCallout(duruzivoza::RiskTier::info, localizedText("settings.language.restart_required"),
                                   relaunch_, content);
    rows->addWidget(restart_);
    failure_ = new SettingsCallout(duruzivoza::RiskTier::off, QString(), nullptr, content);
    rows->addWidget(failure_);

    connect(relaunch_, &QAbstractButton::clicked, this, [this] {
        if (!environment_.relaunch) {
            return;
        }
        QPointer<LanguageSettingsTab> self(this);
        environment_.relaunch([this, self](const std::string& description) {
            if (!self) {
                return; // the tab is gone: nobody to tell
            }
            relaunchFailure_ = qtText(duruzivoza::L("settings.language.relaunch_failed", description));
            refresh();
        });
    });
    connect(preferences_, &Preferences::languageChanged, this, &LanguageSettingsTab::refresh);
    connect(&environment_.store->cleanup(), &CleanupSession::cleanupPhaseChanged, this, &LanguageSettingsTab::refresh);
    refresh();
}

void LanguageSettingsTab::refresh() {
    picker_->select(QString::fromLatin1(LanguagePreferences::rawValue(preferences_->language()).data()));
    SettingsForm::setPresent(restart_, preferences_->language() != preferences_->languageAtLaunch());
    // A cut-short removal goes unlogged: no relaunch while one runs.
    relaunch_->setEnabled(!environment_.store->cleanup().cleanupPhase().isRunning());
    const QString failure = relaunchFailure_.value_or(QString());
    failure_->setText(failure);
    SettingsForm::setPresent(failure_, relaunchFailure_.has_value());
}

} // namespace deruzev

#include "moc_LanguageSettingsTab.cpp"
