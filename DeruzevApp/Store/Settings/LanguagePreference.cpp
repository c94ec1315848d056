#include "Store/Settings/LanguagePreference.h"

#include "Support/Localization.h"

namespace deruzev::LanguagePreferences {
namespace {

struct LanguageRow {
    LanguagePreference language;
    std::string_view raw;
    std::string_view identifier; // empty for the system choice
};

constexpr std::array<LanguageRow, 13> table{{
    {LanguagePreference::system, "system", ""},
    {LanguagePreference::german, "german", "de"},
    {LanguagePreference::english, "english", "en"},
    {LanguagePreference::spanish, "spanish", "es"},
    {LanguagePreference::french, "french", "fr"},
    {LanguagePreference::italian, "italian", "it"},
    {LanguagePreference::portuguese, "portuguese", "pt-PT"},
    {LanguagePreference::turkish, "turkish", "tr"},
    {LanguagePreference::russian, "russian", "ru"},
    {LanguagePreference::arabic, "arabic", "ar"},
    {LanguagePreference::japanese, "japanese", "ja"},
    {LanguagePreference::chinese, "chinese", "zh-Hans"},
    {LanguagePreference::korean, "korean", "ko"},
}};

const LanguageRow& row(LanguagePreference language) { return table[static_cast<std::size_t>(language)]; }

} // namespace

const std::array<LanguagePreference, 13>& allCases() {
    static const std::array<LanguagePreference, 13> cases = [] {
        std::array<LanguagePreference, 13> all{};
        for (std::size_t i = 0; i < table.size(); ++i) {
            all[i] = table[i].language;
        }
        return all;
    }();
    return cases;
}

std::vector<LanguagePreference> translations() { return {allCases().begin() + 1, allCases().end()}; }

std::optional<LanguagePreference> fromRawValue(std::string_view raw) {
    for (const auto& entry : table) {
        if (entry.raw == raw) {
            return entry.language;
        }
    }
    return std::nullopt;
}

std::string_view rawValue(LanguagePreference language) { return row(language).raw; }

std::optional<std::string> localeIdentifier(LanguagePreference language) {
    const auto identifier = row(language).identifier;
    if (identifier.empty()) {
        return std::nullopt;
    }
    return std::string(identifier);
}

std::string labelKey(LanguagePreference language) { return "settings.language." + std::string(rawValue(language)); }

std::string label(LanguagePreference language) {
    switch (language) {
    case LanguagePreference::system:
        return duruzivoza::L("settings.language.system");
    case LanguagePreference::german:
        return duruzivoza::L("settings.language.german");
    case LanguagePreference::english:
        return duruzivoza::L("settings.language.english");
    case LanguagePreference::spanish:
        return duruzivoza::L("settings.language.spanish");
    case LanguagePreference::french:
        return duruzivoza::L("settings.language.french");
    case LanguagePreference::italian:
        return duruzivoza::L("settings.language.italian");
    case LanguagePreference::portuguese:
        return duruzivoza::L("settings.language.portuguese");
    case LanguagePreference::turkish:
        return duruzivoza::L("settings.language.turkish");
    case LanguagePreference::russian:
        return duruzivoza::L("settings.language.russian");
    case LanguagePreference::arabic:
        return duruzivoza::L("settings.language.arabic");
    case LanguagePreference::japanese:
        return duruzivoza::L("settings.language.japanese");
    case LanguagePreference::chinese:
        return duruzivoza::L("settings.language.chinese");
    case LanguagePreference::korean:
        return duruzivoza::L("settings.language.korean");
    }
    return {};
}

void applyAtLaunch(LanguagePreference language) {
    duruzivoza::Localization::setPreferredLanguage(localeIdentifier(language));
}

} // namespace deruzev::LanguagePreferences
