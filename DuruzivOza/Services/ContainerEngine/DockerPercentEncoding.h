#pragma once

#include <string>
#include <string_view>

namespace duruzivoza::DockerPercentEncoding {

// The characters an engine identifier (image or container id, volume name,
// query value) keeps when it is placed in a request path: ASCII letters,
// digits and "-._~:". The colon stays so that "sha256:<hex>" goes unchanged.
inline constexpr std::string_view keptCharacters =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-._~:";

bool isKept(char character);

// Every byte outside `keptCharacters` becomes "%" and two upper-case
// hexadecimal digits. Works on bytes, so it never fails: a name that is not
// valid UTF-8 is encoded byte by byte.
std::string encoded(std::string_view identifier);

// The identifier back from `encoded`: every "%" followed by two hexadecimal
// digits becomes that byte; anything else stays as it is.
std::string decoded(std::string_view encodedIdentifier);

// Whether a request path may go on the wire: it begins with "/", and every
// byte is a kept character, one of the separators "/?&=", or "%" followed by
// two hexadecimal digits. Spaces, line breaks, control bytes and anything
// beyond ASCII are refused, so an identifier that slipped through unencoded
// can never change the request.
bool isSafeRequestPath(std::string_view path);

} // namespace duruzivoza::DockerPercentEncoding
