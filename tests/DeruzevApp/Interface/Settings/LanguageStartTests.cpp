// Started with each language whose texts ship, the application shows that
// language: the main window's sidebar, the settings window and their titles
// read from the language's own table, not from English. The languages are the
// bundle's own ".lproj" folders, so a language that lands is covered at once.
#include "DeruzevApp/Interface/AppFixture.h"
#include "DeruzevApp/Interface/LiveScene.h"
#include "DeruzevApp/Support/EventLoop.h"
#include "Interface/Settings/SettingsView.h"
#include "Interface/Window/AppScenes.h"
#include "Interface/Window/Sidebar.h"
#include "Store/Settings/LanguagePreference.h"
#include "Store/Settings/Preferences.h"
#include "Support/Localization.h"
#include "Support/LocalizationCatalog.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

#include <QTabWidget>
#include <algorithm>
#include <filesystem>
#include <set>

using namespace deruzev;
using namespace deruzev::test;

namespace {

const std::filesystem::path languageBundle =
    std::filesystem::path(DERUZEV_SOURCE_DIR) / "DuruzivOza/Resources/DuruzivOza_DuruzivOza.bundle";

std::vector<std::string> shippedLanguages() {
    std::vector<std::string> languages;
    for (const auto& entry : std::filesystem::directory_iterator(languageBundle)) {
        if (entry.is_directory() && entry.path().extension() == ".lproj") {
            languages.push_back(entry.path().stem().string());
        }
    }
    std::sort(languages.begin(), languages.end());
    return languages;
}

std::optional<LanguagePreference> choiceFor(const std::string& identifier) {
    for (const auto language : LanguagePreferences::translations()) {
        if (LanguagePreferences::localeIdentifier(language) == identifier) {
            return language;
        }
    }
    return std::nullopt;
}

// The sidebar's entry titles, and the keys they come from.
const std::vector<std::string> sidebarKeys{"tab.overview",    "tab.cleanup",   "tab.applications",
                                           "tab.space",       "tab.memory",    "tab.network",
                                           "tab.maintenance", "history.title", "ui.access"};
const std::vector<std::string> settingsKeys{"settings.tab.general", "settings.tab.scan", "settings.tab.removal",
                                            "settings.tab.language"};

std::multiset<QString> texts(const duruzivoza::LocalizationCatalog& catalog, const std::vector<std::string>& keys) {
    std::multiset<QString> out;
    for (const auto& key : keys) {
        out.insert(QString::fromStdString(catalog.text(key)));
    }
    return out;
}

struct LanguageShown {
    QString windowTitle;
    std::multiset<QString> sidebar;
    QString settingsTitle;
    std::multiset<QString> settingsTabs;
    Qt::LayoutDirection direction = Qt::LeftToRight;
};

LanguageShown startIn(LanguagePreference language) {
    AppFixture fixture;
    fixture.settings().set(Preferences::Keys::language,
                           QString::fromUtf8(LanguagePreferences::rawValue(language).data()));
    duruzivoza::Localization::resetForTesting();
    auto app = fixture.make();
    AppShell shell(*app, liveScene(), AppShell::Options{true, [] {}, {}});
    shell.start(true);
    shell.showSettings();
    settle();

    LanguageShown shown;
    shown.windowTitle = shell.mainWindow().windowTitle();
    shown.direction = shell.mainWindow().layoutDirection();
    const auto* model = shell.mainWindow().findChild<SidebarModel*>();
    EXPECT_NE(model, nullptr);
    for (int row = 0; model && row < model->rowCount(); ++row) {
        if (model->kindAt(row) == SidebarModel::Kind::entry) {
            shown.sidebar.insert(model->index(row).data(Qt::DisplayRole).toString());
        }
    }
    shown.settingsTitle = shell.settings().windowTitle();
    const auto* tabs = shell.settings().findChild<SettingsView*>();
    EXPECT_NE(tabs, nullptr);
    for (int index = 0; tabs && index < tabs->count(); ++index) {
        shown.settingsTabs.insert(tabs->tabText(index));
    }
    return shown;
}

} // namespace

TEST(LanguageAtStart, EachShippedLanguageShowsItsOwnTexts) {
    const auto english = duruzivoza::LocalizationCatalog::load(languageBundle, "en", "en_US");
    for (const auto& identifier : shippedLanguages()) {
        SCOPED_TRACE(identifier);
        const auto choice = choiceFor(identifier);
        ASSERT_TRUE(choice) << identifier << " ships texts but is no language choice";
        const auto own = duruzivoza::LocalizationCatalog::load(languageBundle, identifier, identifier);

        const LanguageShown shown = startIn(*choice);
        EXPECT_EQ(duruzivoza::Localization::languageInUse(), identifier);
        // The product's name is the window's title in every language.
        EXPECT_EQ(shown.windowTitle, QStringLiteral("Deruzev"));
        EXPECT_EQ(shown.sidebar, texts(own, sidebarKeys));
        EXPECT_EQ(shown.settingsTitle, QString::fromStdString(own.text("settings.title")));
        EXPECT_EQ(shown.settingsTabs, texts(own, settingsKeys));
        if (identifier != "en") {
            EXPECT_NE(shown.sidebar, texts(english, sidebarKeys)) << "the sidebar shows English";
            EXPECT_NE(shown.settingsTabs, texts(english, settingsKeys)) << "the settings show English";
        }
        EXPECT_EQ(shown.direction, identifier == "ar" ? Qt::RightToLeft : Qt::LeftToRight);
    }
    duruzivoza::Localization::setPreferredLanguage(std::nullopt);
    duruzivoza::Localization::resetForTesting();
}

// Every language choice is real: its texts ship, so the picker offers all of
// them and none falls back to another language.
TEST(LanguageAtStart, EveryLanguageChoiceShipsItsTexts) {
    const auto shipped = shippedLanguages();
    for (const auto language : LanguagePreferences::translations()) {
        const auto identifier = *LanguagePreferences::localeIdentifier(language);
        EXPECT_NE(std::find(shipped.begin(), shipped.end(), identifier), shipped.end())
            << identifier << " is a language choice without texts";
    }
}
