/*
 * Cuts white space off both ends of a text and returns a view into the caller's bytes, so the
 * result is valid no longer than they are. trimmed decodes UTF-8 scalars from either end and tests
 * them with isWhiteSpace and isLineBreak; blanksTrimmed looks at single bytes and needs no valid
 * encoding.
 */
#include "Support/TextTrimming.h"

#include <cstddef>

namespace duruzivoza::TextTrimming {
namespace {

unsigned char byteAt(std::string_view text, std::size_t index) { return static_cast<unsigned char>(text[index]); }

// Decodes the scalar starting at `index` of well-formed text and its length.
char32_t decodeAt(std::string_view text, std::size_t index, std::size_t& length) {
    unsigned char lead = byteAt(text, index);
    if (lead < 0x80) {
        length = 1;
        return lead;
    }
    // The lead byte gives the length: E3 80 80 has count 3, and the scalar grows from 3 to 0xC0 to
    // 0x3000, a space that isWhiteSpace accepts.
    std::size_t count = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    // A sequence cut short counts as a one-byte U+FFFD, which isTrimmed rejects, so trimming stops
    // there without reading past the end.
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
        // Step back over continuation bytes (10xxxxxx) to the lead byte of the last scalar, but
        // not before start.
        while (lead > start && (byteAt(text, lead) & 0xC0) == 0x80) {
            --lead;
        }
        std::size_t length = 0;
        char32_t scalar = decodeAt(text, lead, length);
        // The decoded scalar must finish exactly at end; otherwise the last bytes are not one
        // whole sequence and stay.
        if (lead + length != end || !isTrimmed(scalar, alsoLineBreaks)) {
            break;
        }
        end = lead;
    }
    return text.substr(start, end - start);
}

std::string_view blanksTrimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    // A carriage return is dropped at this end only, so "a \r" becomes "a" while a leading one
    // stays.
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

} // namespace duruzivoza::TextTrimming
