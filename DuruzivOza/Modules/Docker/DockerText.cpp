#include "Modules/Docker/DockerText.h"

namespace duruzivoza::DockerText {
namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";

unsigned char byteAt(std::string_view text, std::size_t index) { return static_cast<unsigned char>(text[index]); }

bool inRange(unsigned char byte, unsigned char low, unsigned char high) { return byte >= low && byte <= high; }

// Decodes the scalar starting at `index` of well-formed text and its length.
char32_t decodeAt(std::string_view text, std::size_t index, std::size_t& length) {
    unsigned char lead = byteAt(text, index);
    if (lead < 0x80) {
        length = 1;
        return lead;
    }
    std::size_t count = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    if (index + count > text.size()) {
        length = 1;
        return 0xFFFD;
    }
    char32_t scalar = lead & (count == 2 ? 0x1F : count == 3 ? 0x0F : 0x07);
    for (std::size_t offset = 1; offset < count; ++offset) {
        scalar = (scalar << 6) | (byteAt(text, index + offset) & 0x3F);
    }
    length = count;
    return scalar;
}

bool isTrimmed(char32_t scalar, bool alsoLineBreaks) {
    return isWhiteSpace(scalar) || (alsoLineBreaks && isLineBreak(scalar));
}

} // namespace

std::string repairedUTF8(std::string_view bytes) {
    std::string result;
    result.reserve(bytes.size());
    std::size_t index = 0;
    while (index < bytes.size()) {
        unsigned char lead = byteAt(bytes, index);
        if (lead < 0x80) {
            result.push_back(static_cast<char>(lead));
            ++index;
            continue;
        }
        std::size_t needed = 0;
        unsigned char secondLow = 0x80;
        unsigned char secondHigh = 0xBF;
        if (inRange(lead, 0xC2, 0xDF)) {
            needed = 1;
        } else if (lead == 0xE0) {
            needed = 2;
            secondLow = 0xA0;
        } else if (inRange(lead, 0xE1, 0xEC) || inRange(lead, 0xEE, 0xEF)) {
            needed = 2;
        } else if (lead == 0xED) {
            needed = 2;
            secondHigh = 0x9F;
        } else if (lead == 0xF0) {
            needed = 3;
            secondLow = 0x90;
        } else if (inRange(lead, 0xF1, 0xF3)) {
            needed = 3;
        } else if (lead == 0xF4) {
            needed = 3;
            secondHigh = 0x8F;
        } else {
            result.append(replacement);
            ++index;
            continue;
        }
        std::size_t consumed = 1;
        bool wellFormed = true;
        for (std::size_t offset = 1; offset <= needed; ++offset) {
            if (index + offset >= bytes.size()) {
                wellFormed = false;
                break;
            }
            unsigned char next = byteAt(bytes, index + offset);
            bool fits = offset == 1 ? inRange(next, secondLow, secondHigh) : inRange(next, 0x80, 0xBF);
            if (!fits) {
                wellFormed = false;
                break;
            }
            ++consumed;
        }
        if (wellFormed) {
            result.append(bytes.substr(index, consumed));
        } else {
            result.append(replacement);
        }
        index += consumed;
    }
    return result;
}

bool isWhiteSpace(char32_t s) {
    return s == 0x09 || s == 0x20 || s == 0xA0 || s == 0x1680 || (s >= 0x2000 && s <= 0x200A) || s == 0x202F ||
           s == 0x205F || s == 0x3000;
}

bool isLineBreak(char32_t s) { return (s >= 0x0A && s <= 0x0D) || s == 0x85 || s == 0x2028 || s == 0x2029; }

std::string_view trimmed(std::string_view text, bool alsoLineBreaks) {
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t length = 0;
        char32_t scalar = decodeAt(text, start, length);
        if (!isTrimmed(scalar, alsoLineBreaks)) {
            break;
        }
        start += length;
    }
    std::size_t end = text.size();
    while (end > start) {
        std::size_t lead = end - 1;
        while (lead > start && (byteAt(text, lead) & 0xC0) == 0x80) {
            --lead;
        }
        std::size_t length = 0;
        char32_t scalar = decodeAt(text, lead, length);
        if (lead + length != end || !isTrimmed(scalar, alsoLineBreaks)) {
            break;
        }
        end = lead;
    }
    return text.substr(start, end - start);
}

} // namespace duruzivoza::DockerText
