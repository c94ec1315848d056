#pragma once

#include <algorithm>
#include <string_view>

// Tests of ASCII text that hold whatever the locale says: names of files,
// packages and architectures are compared so.
namespace duruzivoza {

constexpr bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

constexpr char asciiLowered(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

constexpr bool equalsCaseless(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return asciiLowered(x) == asciiLowered(y); });
}

constexpr bool endsWithCaseless(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && equalsCaseless(text.substr(text.size() - suffix.size()), suffix);
}

} // namespace duruzivoza
