#pragma once

#include "Support/FormatSignature.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace duruzivoza {

// The plural entries of one "Localizable.stringsdict" (a property list, XML or
// binary): key -> entry with "NSStringLocalizedFormatKey" and one dictionary per
// variable holding "NSStringFormatValueTypeKey" and the category texts (zero,
// one, two, few, many, other).
//
// A plural format names variables ("%#@files@") whose real placeholders live in
// the category texts, so it cannot be checked as it stands. Each well-formed
// entry is therefore expanded once, when the table is read, into a checkable
// format (the references replaced by "%" and the variable's value type);
// entries that are not well formed are dropped.
//
// Entries are handled as JSON values: property-list strings become JSON
// strings, dictionaries objects, and every other value something that is
// neither.
class PluralTable {
public:
    struct Variable {
        std::string valueType; // e.g. "lld"
        FormatSignature::Kind kind = FormatSignature::Kind::unsupported;
        std::map<std::string, std::string> categories; // category name -> text
    };

    struct Entry {
        std::string format;   // the entry's own format, with "%#@variable@" references
        std::string expanded; // the checkable form of it
        std::map<std::string, Variable> variables;
    };

    PluralTable() = default;

    // Empty when the file is absent, unreadable, not a property list, or has a
    // top-level value that is not a dictionary.
    static PluralTable contentsOf(const std::optional<std::filesystem::path>& file);
    // The same for an already decoded dictionary.
    static PluralTable fromDictionary(const nlohmann::json& dictionary);

    // The expanded format of one entry; absent when the entry is not well formed.
    static std::optional<std::string> expanded(const nlohmann::json& entry);
    // The category texts of one variable (its values except the format spec and
    // value type keys); absent when any of them is not a text.
    static std::optional<std::vector<std::string>> categories(const nlohmann::json& variable);
    // The whole well-formed entry, as kept in the table.
    static std::optional<Entry> entry(const nlohmann::json& entry);

    const Entry* find(std::string_view key) const;
    std::optional<std::string> expandedFormat(std::string_view key) const;

    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    const std::unordered_map<std::string, Entry>& entries() const { return entries_; }

    // Decodes a property list file (XML or binary) into JSON values as above;
    // absent when it cannot be read or parsed.
    static std::optional<nlohmann::json> readPropertyList(const std::filesystem::path& file);

private:
    std::unordered_map<std::string, Entry> entries_;
};

} // namespace duruzivoza
