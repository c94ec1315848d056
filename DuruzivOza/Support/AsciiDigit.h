#pragma once

namespace duruzivoza {

// A decimal digit of ASCII, whatever the locale says.
constexpr bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

} // namespace duruzivoza
