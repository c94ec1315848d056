#include "Services/AITools/SessionOffer.h"

#include "Support/AsciiText.h"

#include <unicode/utf8.h>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace duruzivoza {
namespace {

bool isHexDigit(UChar32 c) {
    if (c >= 0 && c < 0x80 && isAsciiHexDigit(static_cast<char>(c))) {
        return true;
    }
    // The full-width forms: U+FF10–U+FF19, U+FF21–U+FF26, U+FF41–U+FF46.
    return (c >= 0xFF10 && c <= 0xFF19) || (c >= 0xFF21 && c <= 0xFF26) || (c >= 0xFF41 && c <= 0xFF46);
}

// The number of user-perceived characters of a part whose every code point is
// a hexadecimal digit; absent when one is not. A hexadecimal digit never
// combines with another, so each digit is one character, and a combining mark
// after one is not a digit: the part is refused.
std::optional<std::size_t> hexDigitCount(std::string_view part) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(part.data());
    auto length = static_cast<std::int32_t>(part.size());
    std::int32_t offset = 0;
    std::size_t count = 0;
    while (offset < length) {
        UChar32 scalar = 0;
        U8_NEXT(bytes, offset, length, scalar);
        if (scalar < 0 || !isHexDigit(scalar)) {
            return std::nullopt;
        }
        ++count;
    }
    return count;
}

} // namespace

bool SessionOffer::names(std::string_view name) const {
    if (naming == Naming::anyName) {
        return true;
    }
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        auto dash = name.find('-', start);
        if (dash == std::string_view::npos) {
            parts.push_back(name.substr(start));
            break;
        }
        parts.push_back(name.substr(start, dash - start));
        start = dash + 1;
    }
    static constexpr std::array<std::size_t, 5> lengths{8, 4, 4, 4, 12};
    if (parts.size() != lengths.size()) {
        return false;
    }
    for (std::size_t index = 0; index < parts.size(); ++index) {
        auto count = hexDigitCount(parts[index]);
        if (!count || *count != lengths[index]) {
            return false;
        }
    }
    return true;
}

} // namespace duruzivoza
