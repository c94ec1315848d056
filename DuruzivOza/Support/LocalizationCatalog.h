#pragma once

#include "Support/FormatArgument.h"
#include "Support/PluralTable.h"
#include "Support/StringsTable.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace duruzivoza {

// The texts of one language and of the base language, and the lookup rules
// that turn a key and its arguments into text. The process-wide texts behind
// format()/L() are one catalogue; tests build their own from fixture tables.
class LocalizationCatalog {
public:
    static constexpr const char* baseLanguage = "tr";

    // The string table and plural table of one language.
    struct Table {
        std::string language;
        StringsTable strings;
        PluralTable plurals;

        // "<folder>/Localizable.strings" and "<folder>/Localizable.stringsdict";
        // a missing file is an empty table.
        static Table load(const std::filesystem::path& lprojFolder, std::string language);

        // The key's text: the strings table's, otherwise the plural entry's format.
        std::optional<std::string> text(std::string_view key) const;
    };

    // No tables: every key is its own text.
    LocalizationCatalog() = default;
    LocalizationCatalog(Table localized, std::optional<Table> base, std::string localeIdentifier);

    // The tables of "<language>.lproj" and, when present, "tr.lproj" in a
    // bundle's resource folder.
    static LocalizationCatalog load(const std::filesystem::path& resourceFolder, const std::string& language,
                                    std::string localeIdentifier);

    // The key's text in the language, or the key itself; untouched.
    std::string text(std::string_view key) const;

    // The lookup: without arguments the text untouched; with arguments the
    // translated format when its placeholders accept them, otherwise the base
    // language's (after one error line on the app log), otherwise the key.
    std::string format(std::string_view key, const std::vector<FormatArgument>& arguments) const;

    const Table& localized() const { return localized_; }
    const std::optional<Table>& base() const { return base_; }
    const std::string& localeIdentifier() const { return localeIdentifier_; }

private:
    std::optional<std::string> attempt(const Table& table, std::string_view key, const std::string& text,
                                       const std::vector<FormatArgument>& arguments) const;

    Table localized_;
    std::optional<Table> base_;
    std::string localeIdentifier_ = "en";
};

} // namespace duruzivoza
