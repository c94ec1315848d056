#pragma once

#include <string>
#include <string_view>

namespace duruzivoza {

// The bytes as UTF-8 text: every byte sequence that is not well-formed UTF-8
// (stray continuation bytes, overlong forms, surrogates, code points above
// U+10FFFF, sequences cut short) becomes U+FFFD, one replacement per maximal
// ill-formed subpart, the way the Unicode standard recommends. Valid text is
// returned unchanged. Never fails.
std::string validUtf8(std::string_view bytes);

// Whether the bytes are well-formed UTF-8.
bool isValidUtf8(std::string_view bytes);

} // namespace duruzivoza
