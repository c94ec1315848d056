#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace deruzev {

// The languages the user can give the application. The raw value (the case
// name) is what the preferences store.
enum class LanguagePreference {
    system,
    german,
    english,
    spanish,
    french,
    italian,
    portuguese,
    turkish,
    russian,
    arabic,
    japanese,
    chinese,
    korean,
};

namespace LanguagePreferences {

const std::array<LanguagePreference, 13>& allCases();
// Every case but `system`, in order.
std::vector<LanguagePreference> translations();
std::optional<LanguagePreference> fromRawValue(std::string_view raw);
std::string_view rawValue(LanguagePreference language);
// "pt-PT", "zh-Hans" …; none for `system`.
std::optional<std::string> localeIdentifier(LanguagePreference language);
std::string labelKey(LanguagePreference language);
std::string label(LanguagePreference language);

// At start-up, before the first text is looked up: hands the choice's
// identifier to the engine's localization (nothing for `system`). The engine
// matches it against the shipped languages before the locale environment's,
// so a choice it has no texts for leaves the texts to the environment, not to
// the base language.
void applyAtLaunch(LanguagePreference language);

} // namespace LanguagePreferences
} // namespace deruzev
