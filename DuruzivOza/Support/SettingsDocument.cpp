/*
 * Parses settings text in three steps: blank text becomes an empty object, the nesting is
 * measured, and only then does the JSON parser run.
 */
#include "Support/SettingsDocument.h"

#include <algorithm>

namespace duruzivoza {

// Gives 2 for [{"a":"["}], as the quoted bracket is skipped. Bracket kinds are not matched and a
// surplus closer leaves the depth at 0 instead of wrapping round; judging validity is left to the
// parser.
std::size_t SettingsDocument::nestingDepth(std::string_view text, std::size_t limit) {
    std::size_t depth = 0;
    std::size_t deepest = 0;
    bool inString = false;
    bool escaped = false;
    for (char c : text) {
        if (inString) {
            // The character after a backslash is passed over, so \" does not end the string.
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        switch (c) {
        case '"':
            inString = true;
            break;
        case '[':
        case '{':
            ++depth;
            deepest = std::max(deepest, depth);
            if (deepest > limit) {
                return deepest;
            }
            break;
        case ']':
        case '}':
            if (depth > 0) {
                --depth;
            }
            break;
        default:
            break;
        }
    }
    return deepest;
}

std::optional<nlohmann::json> SettingsDocument::parse(std::string_view contents) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    if (std::all_of(contents.begin(), contents.end(), blank)) {
        return nlohmann::json::object(); // a new, empty file
    }
    if (nestingDepth(contents) > maximumDepth) {
        return std::nullopt;
    }
    // With exceptions off, invalid JSON comes back as a discarded value, which is tested next.
    auto document = nlohmann::json::parse(contents, nullptr, false);
    if (document.is_discarded() || !document.is_object()) {
        return std::nullopt;
    }
    return document;
}

} // namespace duruzivoza
