#include "Support/AsciiText.h"

#include <gtest/gtest.h>

#include <string>

using namespace duruzivoza;

namespace {

// Each character class, tried on the edges of every ASCII range and on bytes
// of UTF-8 text, which no class holds.
TEST(AsciiText, CharacterClassesTable) {
    struct Case {
        char c;
        bool digit;
        bool hex;
        bool letter;
    };
    const Case cases[] = {
        {'0', true, true, false},      {'9', true, true, false},      {'/', false, false, false},
        {':', false, false, false},    {'a', false, true, true},      {'f', false, true, true},
        {'g', false, false, true},     {'A', false, true, true},      {'F', false, true, true},
        {'G', false, false, true},     {'z', false, false, true},     {'Z', false, false, true},
        {'@', false, false, false},    {'[', false, false, false},    {'`', false, false, false},
        {'{', false, false, false},    {' ', false, false, false},    {'\0', false, false, false},
        {'\xC3', false, false, false}, {'\xA9', false, false, false}, {'\xFF', false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "byte " << static_cast<int>(static_cast<unsigned char>(c.c)));
        EXPECT_EQ(isAsciiDigit(c.c), c.digit);
        EXPECT_EQ(isAsciiHexDigit(c.c), c.hex);
        EXPECT_EQ(isAsciiLetter(c.c), c.letter);
        EXPECT_EQ(isAsciiAlphanumeric(c.c), c.letter || c.digit);
    }
}

TEST(AsciiText, DigitsTable) {
    struct Case {
        const char* text;
        bool digits;
    };
    const Case cases[] = {
        {"0", true},   {"0123456789", true}, {"", false},    {"+1", false},       {"-1", false},
        {" 1", false}, {"1 ", false},        {"1.5", false}, {"\xD9\xA3", false}, // an Arabic-Indic three
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isAsciiDigits(c.text), c.digits) << '"' << c.text << '"';
    }
}

// Only A-Z are lowered; UTF-8 bytes stay as they are.
TEST(AsciiText, LoweringLeavesEveryOtherByteAlone) {
    EXPECT_EQ(asciiLowered("Content-Length: 5 ÄÖÜ"), "content-length: 5 ÄÖÜ");
    EXPECT_EQ(asciiLowered(""), "");
    EXPECT_EQ(asciiLowered('Q'), 'q');
    EXPECT_EQ(asciiLowered('['), '[');
    EXPECT_EQ(asciiLowered('\xC4'), '\xC4');
    EXPECT_EQ(asciiLowered("ÉCOLE"), "École");
}

TEST(AsciiText, CaselessComparisonsTable) {
    struct Case {
        const char* a;
        const char* b;
        bool equal;
        bool endsWith;
    };
    const Case cases[] = {
        {"Booted", "booted", true, true},
        {"FILE://", "file://", true, true},
        {"booted", "boote", false, false},
        {"archive.TAR.GZ", ".tar.gz", false, true},
        {"a", "", false, true},
        {"", "", true, true},
        {"Ä", "ä", false, false}, // not ASCII: compared as bytes
        {"ab[", "AB{", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.a << "\" / \"" << c.b << '"');
        EXPECT_EQ(equalsCaseless(c.a, c.b), c.equal);
        EXPECT_EQ(endsWithCaseless(c.a, c.b), c.endsWith);
    }
}

} // namespace
