#include "Support/PercentEncoding.h"

#include "Support/AsciiText.h"

namespace duruzivoza {

bool isUnreservedByte(unsigned char byte) {
    return isAsciiAlphanumeric(static_cast<char>(byte)) || byte == '-' || byte == '.' || byte == '_' || byte == '~';
}

int hexDigitValue(char character) {
    if (isAsciiDigit(character)) {
        return character - '0';
    }
    if (character >= 'a' && character <= 'f') {
        return character - 'a' + 10;
    }
    if (character >= 'A' && character <= 'F') {
        return character - 'A' + 10;
    }
    return -1;
}

std::string percentEncoded(std::string_view text, std::string_view alsoKept) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string result;
    result.reserve(text.size());
    for (char character : text) {
        auto byte = static_cast<unsigned char>(character);
        if (isUnreservedByte(byte) || alsoKept.find(character) != std::string_view::npos) {
            result.push_back(character);
            continue;
        }
        result.push_back('%');
        result.push_back(digits[byte >> 4]);
        result.push_back(digits[byte & 0x0F]);
    }
    return result;
}

} // namespace duruzivoza
