/*
 * Walks bytes as UTF-8, one sequence at a time. sequenceLength answers with a positive length or,
 * for an ill-formed part, the negated count of bytes to skip; validUtf8 uses both to repair a
 * text, while isValidUtf8 stops at the first negative one. The answer is never zero, so both loops
 * always move forward.
 */
#include "Support/ValidUtf8.h"

#include <cstdint>

namespace duruzivoza {
namespace {

constexpr std::string_view replacementCharacter = "\xEF\xBF\xBD";

// Length of the well-formed sequence starting at `position`, or the length of
// its maximal ill-formed subpart negated (at least 1) when it is not well-formed.
int sequenceLength(std::string_view bytes, std::size_t position) {
    auto byteAt = [&](std::size_t index) { return static_cast<std::uint8_t>(bytes[index]); };
    std::uint8_t lead = byteAt(position);
    if (lead < 0x80) {
        return 1;
    }
    int expected = 0;
    // Range for the second byte only; some lead bytes narrow it below.
    std::uint8_t low = 0x80;
    std::uint8_t high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        expected = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        expected = 3;
        if (lead == 0xE0) {
            low = 0xA0; // no overlong forms
        } else if (lead == 0xED) {
            high = 0x9F; // no surrogates
        }
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        expected = 4;
        if (lead == 0xF0) {
            // F0 followed by 80..8F would encode values below U+10000, which shorter forms cover.
            low = 0x90;
        } else if (lead == 0xF4) {
            high = 0x8F; // nothing above U+10FFFF
        }
    } else {
        // 80..C1 and F5..FF cannot start a sequence, so this one byte is the whole ill-formed
        // part.
        return -1;
    }
    for (int offset = 1; offset < expected; ++offset) {
        std::size_t index = position + static_cast<std::size_t>(offset);
        if (index >= bytes.size()) {
            return -offset;
        }
        std::uint8_t next = byteAt(index);
        std::uint8_t lowest = offset == 1 ? low : 0x80;
        std::uint8_t highest = offset == 1 ? high : 0xBF;
        if (next < lowest || next > highest) {
            // The offending byte is not counted because it may start a sequence itself: E2 82 41
            // gives -2, and 41 is read next as "A".
            return -offset;
        }
    }
    return expected;
}

} // namespace

std::string validUtf8(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    // Well-formed runs are copied whole; only an ill-formed part is replaced.
    std::size_t runStart = 0;
    std::size_t position = 0;
    while (position < bytes.size()) {
        int length = sequenceLength(bytes, position);
        if (length > 0) {
            position += static_cast<std::size_t>(length);
            continue;
        }
        // Copy the good bytes before the bad part first, to keep the order: for "a", FF, "b" this
        // appends "a", and the next run starts at "b".
        text.append(bytes.substr(runStart, position - runStart));
        text.append(replacementCharacter);
        position += static_cast<std::size_t>(-length);
        runStart = position;
    }
    // The last run is still uncopied here; it is the whole text when nothing was replaced.
    text.append(bytes.substr(runStart));
    return text;
}

bool isValidUtf8(std::string_view bytes) {
    std::size_t position = 0;
    while (position < bytes.size()) {
        int length = sequenceLength(bytes, position);
        if (length <= 0) {
            return false;
        }
        position += static_cast<std::size_t>(length);
    }
    return true;
}

} // namespace duruzivoza
