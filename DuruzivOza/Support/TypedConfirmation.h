#pragma once

#include <string_view>

namespace duruzivoza::TypedConfirmation {

// Whether the user typed the confirmation word: the typed text, without white
// space and line breaks at either end, equals the expected text in the given
// locale (an ICU identifier such as "tr") when case and diacritics are
// ignored. With "tr", "I" is the capital of "ı" and "İ" the capital of "i".
bool matches(std::string_view typed, std::string_view expected, std::string_view localeIdentifier);

} // namespace duruzivoza::TypedConfirmation
