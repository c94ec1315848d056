#pragma once

#include "Support/FormatArgument.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace duruzivoza {

class LocalizationCatalog;
struct ResourceBundle;

// The one way engine and application code turn a localization key into text.
// Without arguments the text is returned untouched; with arguments the
// translated format is checked against them first, falling back to the base
// language ("tr") and finally to the key itself. Never fails.
std::string format(std::string_view key, const std::vector<FormatArgument>& arguments);

template <typename... Arguments>
std::string L(std::string_view key, Arguments&&... arguments) {
    return format(key, std::vector<FormatArgument>{FormatArgument(std::forward<Arguments>(arguments))...});
}

// The process-wide texts: the engine's resource bundle "DuruzivOza_DuruzivOza",
// the language chosen among its ".lproj" folders, and the locale texts are
// formatted in. All are worked out once, on first use, and kept for the life of
// the process (a change of language takes effect at the next start). Safe to
// use from any thread.
namespace Localization {

inline constexpr const char* bundleName = "DuruzivOza_DuruzivOza";

// The language the user chose in the application (an identifier such as "en"
// or "tr"), or none to follow the locale environment. Call it before the first
// text is looked up; later calls matter only after resetForTesting().
void setPreferredLanguage(std::optional<std::string> language);
std::optional<std::string> preferredLanguage();

// The shipped language chosen for the texts, e.g. "en".
std::string languageInUse();
// The ".lproj" languages the engine's bundle offers, sorted.
std::vector<std::string> availableLanguages();
// The ICU locale texts are formatted in: the language in use with the region
// of the locale environment, e.g. "en_US".
std::string localeIdentifier();
// The engine's resource bundle (the program's folder when it was not found).
ResourceBundle localizationBundle();
// The texts behind format().
std::shared_ptr<const LocalizationCatalog> catalog();

// The languages the locale environment asks for, most wanted first: the
// entries of LANGUAGE, then the first set of LC_ALL, LC_MESSAGES, LANG ("C"
// and "POSIX" ask for nothing), each without codeset and modifier.
std::vector<std::string> environmentLanguages();
// The region of the locale environment (from LC_ALL, LC_MESSAGES, LANG), e.g. "US".
std::string environmentRegion();

// The best of the available languages for the desired ones (ICU LocaleMatcher).
// When no language is asked for at all (a "C" or "POSIX" locale, nothing set),
// English when it is available; when languages are asked for but none is
// shipped, the base language "tr" when it is available. Otherwise the first
// available one; absent when nothing is available.
std::optional<std::string> chooseLanguage(const std::vector<std::string>& available,
                                          const std::vector<std::string>& desired);

// "language_REGION" as an ICU identifier; the language's own region wins.
std::string localeIdentifier(const std::string& language, const std::string& region);

// Forgets everything worked out, so the next use starts again (tests only);
// with a folder, the texts then come from that bundle folder instead of the
// engine's bundle.
void resetForTesting(std::optional<std::filesystem::path> bundleFolder = std::nullopt);

} // namespace Localization
} // namespace duruzivoza
