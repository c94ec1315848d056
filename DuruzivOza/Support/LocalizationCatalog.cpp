/*
 * Turns a key and its arguments into text, trying the localized table, then the base table, then
 * the key itself. A table pairs plain strings with plural entries, and load() reads one for the
 * language in use and one for the base language where its folder exists. format() passes each
 * candidate text through attempt(), which calls LocalizedFormat only after FormatSignature has
 * accepted the arguments.
 */
#include "Support/LocalizationCatalog.h"

#include "Support/CleanerLog.h"
#include "Support/FormatSignature.h"
#include "Support/LocalizedFormat.h"

namespace duruzivoza {

LocalizationCatalog::Table LocalizationCatalog::Table::load(const std::filesystem::path& lprojFolder,
                                                            std::string language) {
    Table table;
    table.language = std::move(language);
    table.strings = StringsTable::contentsOf(lprojFolder / "Localizable.strings");
    table.plurals = PluralTable::contentsOf(lprojFolder / "Localizable.stringsdict");
    return table;
}

// Plain strings come first here, while attempt() looks at plurals first. A key found in both
// therefore shows its plain text without arguments and its plural form with them.
std::optional<std::string> LocalizationCatalog::Table::text(std::string_view key) const {
    if (auto found = strings.text(key)) {
        return found;
    }
    if (const auto* entry = plurals.find(key)) {
        return entry->format;
    }
    return std::nullopt;
}

LocalizationCatalog::LocalizationCatalog(Table localized, std::optional<Table> base, std::string localeIdentifier)
    : localized_(std::move(localized)), base_(std::move(base)), localeIdentifier_(std::move(localeIdentifier)) {}

LocalizationCatalog LocalizationCatalog::load(const std::filesystem::path& resourceFolder, const std::string& language,
                                              std::string localeIdentifier) {
    Table localized = Table::load(resourceFolder / (language + ".lproj"), language);
    std::optional<Table> base;
    std::error_code error;
    const auto baseFolder = resourceFolder / (std::string(baseLanguage) + ".lproj");
    if (std::filesystem::is_directory(baseFolder, error)) {
        // When the base language is itself in use, its table is copied instead of being read from
        // disk twice.
        base = language == baseLanguage ? localized : Table::load(baseFolder, baseLanguage);
    }
    return LocalizationCatalog(std::move(localized), std::move(base), std::move(localeIdentifier));
}

std::string LocalizationCatalog::text(std::string_view key) const {
    return localized_.text(key).value_or(std::string(key));
}

std::optional<std::string> LocalizationCatalog::attempt(const Table& table, std::string_view key,
                                                        const std::string& text,
                                                        const std::vector<FormatArgument>& arguments) const {
    // The signature is read from the entry's expanded text, not from the format that text()
    // returns.
    if (const auto* entry = table.plurals.find(key)) {
        if (!FormatSignature(entry->expanded).accepts(arguments)) {
            return std::nullopt;
        }
        // The language belongs to the table being tried, so a fallback to the base table uses the
        // base language, while the locale identifier stays the same.
        return LocalizedFormat::formatPlural(*entry, arguments, table.language, localeIdentifier_);
    }
    if (!FormatSignature(text).accepts(arguments)) {
        return std::nullopt;
    }
    return LocalizedFormat::format(text, arguments, localeIdentifier_);
}

std::string LocalizationCatalog::format(std::string_view key, const std::vector<FormatArgument>& arguments) const {
    const std::string text = this->text(key);
    if (arguments.empty()) {
        return text;
    }
    if (auto formatted = attempt(localized_, key, text, arguments)) {
        return *formatted;
    }
    CleanerLog::app().error("localised format for %{public}s does not match its arguments; falling back", {key});
    if (base_) {
        const std::string baseText = base_->text(key).value_or(std::string(key));
        // The text equals the key when the base table has no entry for it; there is then nothing
        // to format and the bare key is returned.
        if (baseText != key) {
            if (auto formatted = attempt(*base_, key, baseText, arguments)) {
                return *formatted;
            }
        }
    }
    return std::string(key);
}

} // namespace duruzivoza
