#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string_view>

namespace duruzivoza {

// The application's settings file as JSON: one object at the top, or an
// empty (or blank) file for no settings yet. A document nested deeper than
// `maximumDepth` arrays and objects is refused before it is parsed, so no
// file can exhaust the stack of the reader or of whatever walks its values.
struct SettingsDocument {
    static constexpr std::size_t maximumDepth = 32;

    // The object, or nothing when the text is not a JSON object, is nested
    // too deeply or is not valid JSON.
    static std::optional<nlohmann::json> parse(std::string_view contents);

    // The deepest nesting of arrays and objects, counted in one pass without
    // recursion (brackets inside strings do not count). Counting stops at
    // `limit` + 1: anything deeper answers that.
    static std::size_t nestingDepth(std::string_view text, std::size_t limit = maximumDepth);
};

} // namespace duruzivoza
