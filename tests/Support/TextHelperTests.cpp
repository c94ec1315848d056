#include "Support/DateText.h"
#include "Support/DurationText.h"
#include "Support/HomeRelativePath.h"
#include "Support/PathIdentity.h"
#include "Support/TypedConfirmation.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

using namespace duruzivoza;

TEST(HomeRelativePath, AbbreviatesOnlyBelowTheHomeFolder) {
    struct Case {
        const char* path;
        const char* home;
        const char* expected;
    };
    const Case cases[] = {
        {"/home/ada/Library/Caches", "/home/ada", "~/Library/Caches"},
        {"/home/ada/x", "/home/ada/", "~/x"},
        {"/home/ada", "/home/ada", "/home/ada"},
        {"/home/ada/", "/home/ada", "/home/ada"},
        {"/home/adam/x", "/home/ada", "/home/adam/x"},
        {"/home/ada2", "/home/ada", "/home/ada2"},
        {"/var/tmp", "/home/ada", "/var/tmp"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HomeRelativePath::abbreviated(c.path, c.home), c.expected) << c.path << " in " << c.home;
    }
}

TEST(HomeRelativePath, WithHomeTheHomeItselfReadsTilde) {
    struct Case {
        const char* path;
        const char* home;
        const char* expected;
    };
    const Case cases[] = {
        {"/home/al", "/home/al", "~"},
        {"/home/al/", "/home/al", "~"},
        {"/home/al", "/home/al/", "~"},
        {"/home/al/x", "/home/al", "~/x"},
        {"/home/alice/x", "/home/al", "/home/alice/x"},
        {"/srv/data", "/home/al", "/srv/data"},
        {"/", "/", "~"},
        {"/home/al", "", "/home/al"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HomeRelativePath::abbreviatedWithHome(c.path, c.home), c.expected) << c.path << " in " << c.home;
    }
    // The existing callers' reading is unchanged: the home itself stays as it is.
    EXPECT_EQ(HomeRelativePath::abbreviated("/home/al", "/home/al"), "/home/al");
}

TEST(HomeRelativePath, DisplayIsolatesTheAbbreviatedPath) {
    std::string shown = HomeRelativePath::display("/home/ada/Downloads/a.dmg", "/home/ada");
    EXPECT_EQ(shown, "\u2068~/Downloads/a.dmg\u2069");
    EXPECT_EQ(shown.substr(0, 3), "\xE2\x81\xA8");
    EXPECT_EQ(shown.substr(shown.size() - 3), "\xE2\x81\xA9");
    EXPECT_EQ(HomeRelativePath::isolated(""), "\u2068\u2069");
}

TEST(PathIdentity, SlugKeepsLettersMarksAndDigitsOfEveryScript) {
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"!?.,;:", ""},
        {"a b", "a-b"},
        {"a  b", "a--b"},
        {" a ", "a"},
        {"--a--", "a"},
        {"Çalışma Alanı", "Çalışma-Alanı"},
        {"e\xCC\x81t\xC3\xA9", "e\xCC\x81t\xC3\xA9"}, // combining mark and precomposed accent
        {"Xcode_15.2", "Xcode_15-2"},
        {"日本語 テキスト", "日本語-テキスト"},
        {"٣ شرح", "٣-شرح"},
        {"com.apple.Music", "com-apple-Music"},
        {"a\xFF"
         "b",
         "a-b"}, // a byte that is not UTF-8
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PathIdentity::slug(c.text), c.expected) << c.text;
    }
}

TEST(TypedConfirmation, IgnoresCaseDiacriticsAndSurroundingSpace) {
    struct Case {
        const char* typed;
        const char* expected;
        const char* locale;
        bool matches;
    };
    const Case cases[] = {
        {"delete", "delete", "en", true},
        {"DELETE", "delete", "en", true},
        {"  delete\n", "delete", "en", true},
        {"\t\u00A0delete\r\n", "delete", "en", true},
        {"cafe", "café", "en", true},
        {"CAFÉ", "cafe", "en", true},
        {"deletes", "delete", "en", false},
        {"del ete", "delete", "en", false},
        {"", "delete", "en", false},
        // The expected word itself is not trimmed.
        {"delete", " delete", "en", false},
        // Turkish: I is the capital of dotless ı, İ the capital of dotted i.
        {"SİL", "sil", "tr", true},
        {"sil", "SİL", "tr", true},
        {"SIL", "sıl", "tr", true},
        {"SIL", "sil", "tr", false},
        {"sıl", "sil", "tr", false},
        {"SİL", "sıl", "tr", false},
        // Outside Turkish, I is simply the capital of i.
        {"SIL", "sil", "en", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TypedConfirmation::matches(c.typed, c.expected, c.locale), c.matches)
            << "'" << c.typed << "' vs '" << c.expected << "' in " << c.locale;
    }
}

TEST(DurationText, OneUnitWithItsNameWrittenOut) {
    EXPECT_EQ(DurationText::interval(90), "1 minute");
    EXPECT_EQ(DurationText::interval(59), "59 seconds");
    EXPECT_EQ(DurationText::interval(0), "0 seconds");
    EXPECT_EQ(DurationText::interval(3 * 3600 + 59 * 60), "3 hours");
    EXPECT_EQ(DurationText::interval(2 * 86400 + 3600), "2 days");
    EXPECT_EQ(DurationText::days(86400 * 1.9), "1 day");
    EXPECT_EQ(DurationText::days(3 * 3600), "0 days");
    EXPECT_EQ(DurationText::hours(86400), "24 hours");
    EXPECT_EQ(DurationText::hours(std::nan("")), "");
}

TEST(DateText, MediumStyleWithoutTime) {
    // 2024-01-02 13:45:00 UTC; the test run is pinned to English and UTC.
    std::chrono::system_clock::time_point date{std::chrono::seconds(1704203100)};
    EXPECT_EQ(DateText::day(date), "Jan 2, 2024");
}
