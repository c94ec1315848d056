#pragma once

#include <string>
#include <string_view>

namespace duruzivoza::DockerText {

// The bytes as UTF-8 text, each ill-formed sequence (its maximal valid
// prefix) replaced by U+FFFD.
std::string repairedUTF8(std::string_view bytes);

// Horizontal white space: tab and the Unicode space separators (no line breaks).
bool isWhiteSpace(char32_t scalar);
// Line breaks: LF, VT, FF, CR, NEL, LINE and PARAGRAPH SEPARATOR.
bool isLineBreak(char32_t scalar);

// Well-formed UTF-8 text without white space at both ends; line breaks are
// removed too when `alsoLineBreaks` is set.
std::string_view trimmed(std::string_view text, bool alsoLineBreaks);

} // namespace duruzivoza::DockerText
