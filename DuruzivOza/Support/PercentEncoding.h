#pragma once

#include <string>
#include <string_view>

namespace duruzivoza {

// Whether a byte is one of the characters a URI never escapes: letters,
// digits, "-", ".", "_" and "~".
bool isUnreservedByte(unsigned char byte);

// The value of a hexadecimal digit (either case), or -1.
int hexDigitValue(char character);

// `text` with every byte other than the unreserved characters and those in
// `alsoKept` written as "%" and two upper-case hexadecimal digits.
std::string percentEncoded(std::string_view text, std::string_view alsoKept = {});

} // namespace duruzivoza
