#pragma once

#include <string_view>

namespace duruzivoza::TextTrimming {

// Horizontal white space: tab and the Unicode space separators (no line breaks).
bool isWhiteSpace(char32_t scalar);
// Line breaks: LF, VT, FF, CR, NEL, LINE and PARAGRAPH SEPARATOR.
bool isLineBreak(char32_t scalar);

// Well-formed UTF-8 text (see validUtf8) without white space at both ends;
// line breaks are removed too unless `alsoLineBreaks` is false.
std::string_view trimmed(std::string_view text, bool alsoLineBreaks = true);

// Without the blanks of a line of a configuration file (desktop entries,
// unit files, kernel tables): spaces and tabs at both ends, and a carriage
// return at the end. Any bytes, UTF-8 or not.
std::string_view blanksTrimmed(std::string_view text);

} // namespace duruzivoza::TextTrimming
