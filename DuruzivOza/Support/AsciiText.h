#pragma once

#include <algorithm>
#include <string>
#include <string_view>

// Tests of ASCII text that hold whatever the locale says: names of files,
// packages and architectures are compared so.
namespace duruzivoza {

constexpr bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// Not empty, and nothing but ASCII digits (no sign, no space).
constexpr bool isAsciiDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), isAsciiDigit);
}

constexpr bool isAsciiHexDigit(char c) { return isAsciiDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

constexpr bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

constexpr bool isAsciiAlphanumeric(char c) { return isAsciiLetter(c) || isAsciiDigit(c); }

constexpr char asciiLowered(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The text with A-Z lowered; every other byte (UTF-8 included) as it is.
inline std::string asciiLowered(std::string_view text) {
    std::string lowered(text);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(), [](char c) { return asciiLowered(c); });
    return lowered;
}

constexpr bool equalsCaseless(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return asciiLowered(x) == asciiLowered(y); });
}

constexpr bool endsWithCaseless(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && equalsCaseless(text.substr(text.size() - suffix.size()), suffix);
}

} // namespace duruzivoza
