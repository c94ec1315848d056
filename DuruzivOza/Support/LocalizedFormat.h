#pragma once

#include "Support/FormatArgument.h"
#include "Support/PluralTable.h"

#include <string>
#include <string_view>
#include <vector>

namespace duruzivoza::LocalizedFormat {

// The engine's own printf-style formatter for translated texts. Translated
// texts never reach the C library's printf family.
//
// Placeholders are read exactly as FormatSignature reads them: explicit
// positions ("%2$@"), objects and texts ("%@"), integers (d i u x X o c and
// D U O, any length modifier: hh h l ll q j z t L), floating point (f F e E g G
// a A, with precision), flags "-+ #0'" and width, and "%%". Decimal and
// grouping separators (the "'" flag) follow the given ICU locale; digits stay
// 0 to 9. Integers are never cut to the width of their length modifier: "%d"
// shows a 64-bit count whole (only a negative value shown unsigned, "%x" or
// "%u", takes the modifier's width). Width and precision are limited to 1024.
//
// Call it only with arguments the text's signature accepts; a placeholder
// whose argument does not fit is copied as it stands.
std::string format(std::string_view text, const std::vector<FormatArgument>& arguments,
                   const std::string& localeIdentifier);

// A plural entry formatted by the plural dictionary rules: each variable's
// argument picks the variable's category text for the language (ICU plural
// rules; "zero" is used for 0 whenever the entry has it; a missing category
// uses "other", and no "other" gives an empty text), which then stands in the
// format and is formatted with the same arguments. A placeholder without
// position in a category text stands for the variable's own argument.
std::string formatPlural(const PluralTable::Entry& entry, const std::vector<FormatArgument>& arguments,
                         const std::string& pluralLanguage, const std::string& localeIdentifier);

// The plural category ("zero", "one", "two", "few", "many", "other") of a number
// in a language, by the Unicode CLDR rules. A text argument counts by the
// number it spells, otherwise as "other".
std::string pluralCategory(const FormatArgument& argument, const std::string& language);

} // namespace duruzivoza::LocalizedFormat
