#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace duruzivoza {

// One "Localizable.strings" table: UTF-8 text of entries
//     "key" = "value";
// with C-style comments (/* ... */ and // to the end of the line) anywhere
// between tokens, and the escapes \" \\ \' \n \t \r \0 \a \b \f \v, \uXXXX and
// \UXXXX (UTF-16 units; surrogate pairs join) inside quoted strings. Keys and
// values may also be written unquoted when made of letters, digits and
// "_$.:/-", and an entry "key"; stands for "key" = "key";. A later entry for
// the same key replaces an earlier one.
class StringsTable {
public:
    // Why a text could not be read: a short description and the line (from 1).
    struct Problem {
        std::string message;
        std::size_t line = 0;
    };

    StringsTable() = default;

    // The table of a text, or the first problem found. Keys given more than
    // once are listed in repeatedKeys when asked for.
    static std::optional<StringsTable> parse(std::string_view text, Problem* problem = nullptr,
                                             std::vector<std::string>* repeatedKeys = nullptr);

    // The table of a file. A missing file is an empty table; an unreadable or
    // broken one is an empty table after an error line on the app log.
    static StringsTable contentsOf(const std::filesystem::path& file);

    std::optional<std::string> text(std::string_view key) const;
    bool contains(std::string_view key) const { return entries_.contains(std::string(key)); }

    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    const std::unordered_map<std::string, std::string>& entries() const { return entries_; }

private:
    std::unordered_map<std::string, std::string> entries_;
};

} // namespace duruzivoza
