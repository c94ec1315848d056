/*
 * Works out once which language the texts use, loads them, and serves later lookups from that
 * result. The first lookup goes through state(), which runs computeState() under one mutex: it
 * finds the bundle, lists its languages, matches them against the chosen and environment
 * languages, derives the locale identifier and loads the catalog. The result is published as a
 * pointer to const, so callers read it after the lock is released. The preferred language and the
 * bundle override are read only during that computation, so a change to either has no effect on a
 * result already stored.
 */
#include "Support/Localization.h"

#include "Support/LocalizationCatalog.h"
#include "Support/ResourceBundleLocator.h"

#include <unicode/localematcher.h>
#include <unicode/locid.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>

namespace duruzivoza {
namespace Localization {
namespace {

// One finished result. Nothing changes it once computeState() has returned, and a reset only drops
// the slot's pointer, so a thread still holding the old state can go on reading it.
struct State {
    ResourceBundle bundle;
    std::vector<std::string> available;
    std::string language;
    std::string localeIdentifier;
    std::shared_ptr<const LocalizationCatalog> catalog;
};

// Guards the three statics below, which must be touched only while it is held. Being local to
// functions, they are created on first call, so a lookup during static initialization finds them
// ready.
std::mutex& stateMutex() {
    static std::mutex mutex;
    return mutex;
}

std::optional<std::string>& preferred() {
    static std::optional<std::string> language;
    return language;
}

std::optional<std::filesystem::path>& bundleOverride() {
    static std::optional<std::filesystem::path> folder;
    return folder;
}

std::shared_ptr<const State>& stateSlot() {
    static std::shared_ptr<const State> state;
    return state;
}

// "tr_TR.UTF-8@euro" -> "tr_TR"; "C" and "POSIX" ask for no language.
std::optional<std::string> posixLanguage(std::string value) {
    auto cut = value.find_first_of(".@");
    if (cut != std::string::npos) {
        value.erase(cut);
    }
    if (value.empty() || value == "C" || value == "POSIX") {
        return std::nullopt;
    }
    return value;
}

// The first variable that is set and not empty decides alone. With LC_ALL=C and LANG=de_DE the
// result is absent, because posixLanguage() turns "C" away and LANG is never consulted.
std::optional<std::string> environmentLocale() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && value[0] != '\0') {
            return posixLanguage(value);
        }
    }
    return std::nullopt;
}

// Accepts both spellings, "pt-BR" and "pt_BR". A tag that ICU cannot parse still goes to the plain
// constructor, so the result may name no language; chooseLanguage() filters such wishes out.
icu::Locale toLocale(const std::string& identifier) {
    if (identifier.find('-') != std::string::npos) {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale locale = icu::Locale::forLanguageTag(identifier, status);
        if (U_SUCCESS(status) && !locale.isBogus()) {
            return locale;
        }
    }
    return icu::Locale(identifier.c_str());
}

std::vector<std::string> lprojLanguages(const ResourceBundle& bundle) {
    std::vector<std::string> languages;
    if (!bundle.resourceFolder) {
        return languages;
    }
    std::error_code error;
    // Opening and advancing both report through the error code, so a folder that cannot be read
    // ends the loop with the languages gathered so far instead of throwing.
    for (std::filesystem::directory_iterator it(*bundle.resourceFolder, error), end; !error && it != end;
         it.increment(error)) {
        const auto name = it->path().filename();
        std::error_code typeError;
        if (name.extension() == ".lproj" && it->is_directory(typeError) && name.stem() != "Base") {
            languages.push_back(name.stem().string());
        }
    }
    // Directory order is unspecified. Sorting makes available.front(), the last resort of
    // chooseLanguage(), the same on every run.
    std::sort(languages.begin(), languages.end());
    return languages;
}

// Called with the state mutex held, so a text lookup made from in here must not lock again;
// state() takes care of that with its flag.
std::shared_ptr<const State> computeState(const std::optional<std::string>& chosen,
                                          const std::optional<std::filesystem::path>& bundleFolder) {
    auto state = std::make_shared<State>();
    if (bundleFolder) {
        // An override that cannot be opened gives a default bundle, not the engine's own.
        state->bundle = ResourceBundle::open(*bundleFolder).value_or(ResourceBundle{});
    } else {
        auto located = ResourceBundleLocator::locate(bundleName, ResourceBundle::engine());
        state->bundle = located ? *located : ResourceBundle::main();
    }
    state->available = lprojLanguages(state->bundle);

    // Most wanted first: the user's choice leads, and the environment's languages stay behind it
    // in case the bundle does not offer that choice.
    std::vector<std::string> desired;
    if (chosen && !chosen->empty()) {
        desired.push_back(*chosen);
    }
    for (auto& language : environmentLanguages()) {
        desired.push_back(std::move(language));
    }
    state->language = chooseLanguage(state->available, desired).value_or(LocalizationCatalog::baseLanguage);
    // The region comes from the environment even when the user chose the language: "en" chosen
    // with only LANG=tr_TR.UTF-8 set gives "en_TR".
    state->localeIdentifier = localeIdentifier(state->language, environmentRegion());
    if (state->bundle.resourceFolder) {
        state->catalog = std::make_shared<const LocalizationCatalog>(
            LocalizationCatalog::load(*state->bundle.resourceFolder, state->language, state->localeIdentifier));
    } else {
        // Empty tables and no base table make every lookup return its key.
        state->catalog = std::make_shared<const LocalizationCatalog>(
            LocalizationCatalog::Table{state->language, {}, {}}, std::nullopt, state->localeIdentifier);
    }
    return state;
}

// What a lookup sees while the texts are still being worked out on its own
// thread (a log observer reacting to the locator's line): every key is its
// own text.
std::shared_ptr<const State> placeholderState() {
    static const std::shared_ptr<const State> placeholder = [] {
        auto made = std::make_shared<State>();
        made->language = LocalizationCatalog::baseLanguage;
        made->localeIdentifier = LocalizationCatalog::baseLanguage;
        made->catalog = std::make_shared<const LocalizationCatalog>();
        return made;
    }();
    return placeholder;
}

std::shared_ptr<const State> state() {
    // The mutex is not recursive, so a lookup made by this thread during computeState() would
    // block on itself. The flag is per thread and tested before locking: the computing thread gets
    // the placeholder, while other threads wait for the real result.
    thread_local bool computing = false;
    if (computing) {
        return placeholderState();
    }
    std::lock_guard lock(stateMutex());
    auto& slot = stateSlot();
    if (!slot) {
        // Clears the flag even when computeState() throws. The slot then stays empty and the next
        // lookup tries again.
        struct Marker {
            bool& flag;
            explicit Marker(bool& f) : flag(f) { flag = true; }
            ~Marker() { flag = false; }
        } marker(computing);
        slot = computeState(preferred(), bundleOverride());
    }
    return slot;
}

} // namespace

void setPreferredLanguage(std::optional<std::string> language) {
    std::lock_guard lock(stateMutex());
    preferred() = std::move(language);
}

std::optional<std::string> preferredLanguage() {
    std::lock_guard lock(stateMutex());
    return preferred();
}

// These accessors return copies because the state pointer is a temporary, and a reset may drop the
// last other owner.
std::string languageInUse() { return state()->language; }

std::vector<std::string> availableLanguages() { return state()->available; }

std::string localeIdentifier() { return state()->localeIdentifier; }

ResourceBundle localizationBundle() { return state()->bundle; }

std::shared_ptr<const LocalizationCatalog> catalog() { return state()->catalog; }

// The preferred language survives a reset. The override does not: calling this without a folder
// goes back to the engine's bundle.
void resetForTesting(std::optional<std::filesystem::path> bundleFolder) {
    std::lock_guard lock(stateMutex());
    stateSlot().reset();
    bundleOverride() = std::move(bundleFolder);
}

std::vector<std::string> environmentLanguages() {
    std::vector<std::string> languages;
    if (const char* list = std::getenv("LANGUAGE"); list != nullptr) {
        std::string text(list);
        std::size_t start = 0;
        // Each pass takes the entry up to the next colon. For "de:en" start runs 0, 3, 6 and stops
        // past the size of 5. Empty entries, as in "de::en", are dropped by posixLanguage().
        while (start <= text.size()) {
            auto end = text.find(':', start);
            if (end == std::string::npos) {
                end = text.size();
            }
            if (auto language = posixLanguage(text.substr(start, end - start))) {
                languages.push_back(*language);
            }
            start = end + 1;
        }
    }
    if (auto language = environmentLocale()) {
        languages.push_back(*language);
    }
    return languages;
}

std::string environmentRegion() {
    auto language = environmentLocale();
    if (!language) {
        return {};
    }
    // Empty when the locale names no region, as with "de"; localeIdentifier() then keeps the
    // language as it is.
    return toLocale(*language).getCountry();
}

std::optional<std::string> chooseLanguage(const std::vector<std::string>& available,
                                          const std::vector<std::string>& desired) {
    if (available.empty()) {
        return std::nullopt;
    }
    // Relies on the check above: front() needs at least one available language.
    auto fallback = [&]() -> std::string {
        auto base = std::find(available.begin(), available.end(), LocalizationCatalog::baseLanguage);
        return base != available.end() ? *base : available.front();
    };
    // Filled in step with available, skipping nothing, so the matcher's index also selects the
    // folder's own spelling of the language.
    std::vector<icu::Locale> supported;
    supported.reserve(available.size());
    for (const auto& language : available) {
        supported.push_back(toLocale(language));
    }
    std::vector<icu::Locale> wanted;
    for (const auto& language : desired) {
        auto locale = toLocale(language);
        if (!locale.isBogus() && locale.getLanguage()[0] != '\0') {
            wanted.push_back(locale);
        }
    }
    if (wanted.empty()) {
        // A locale that names no language ("C", "POSIX", nothing set) is no
        // request for the base language: English reads as the neutral choice.
        auto english = std::find(available.begin(), available.end(), "en");
        return english != available.end() ? *english : fallback();
    }
    UErrorCode status = U_ZERO_ERROR;
    // With no default locale, wishes that match nothing yield a negative index, which the check
    // below turns into the fallback.
    icu::LocaleMatcher matcher = icu::LocaleMatcher::Builder()
                                     .setSupportedLocales(supported.begin(), supported.end())
                                     .setNoDefaultLocale()
                                     .build(status);
    if (U_FAILURE(status)) {
        return fallback();
    }
    icu::Locale::RangeIterator<std::vector<icu::Locale>::const_iterator> iterator(wanted.cbegin(), wanted.cend());
    auto result = matcher.getBestMatchResult(iterator, status);
    if (U_FAILURE(status) || result.getSupportedIndex() < 0) {
        return fallback();
    }
    return available[static_cast<std::size_t>(result.getSupportedIndex())];
}

std::string localeIdentifier(const std::string& language, const std::string& region) {
    icu::Locale locale = toLocale(language);
    // A region in the language itself stays: "pt-BR" with region "PT" gives "pt_BR".
    if (locale.getCountry()[0] != '\0' || region.empty()) {
        return locale.getName();
    }
    icu::Locale withRegion(locale.getLanguage(), region.c_str(), locale.getVariant());
    // The constructor above has no place for a script, so it would be lost. Building the name by
    // hand keeps it: "zh-Hant" with region "TW" gives "zh_Hant_TW".
    if (locale.getScript()[0] != '\0') {
        std::string name = std::string(locale.getLanguage()) + "_" + locale.getScript() + "_" + region;
        return icu::Locale(name.c_str()).getName();
    }
    return withRegion.getName();
}

} // namespace Localization

std::string format(std::string_view key, const std::vector<FormatArgument>& arguments) {
    return Localization::catalog()->format(key, arguments);
}

} // namespace duruzivoza
