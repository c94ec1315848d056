/*
 * Checks the printf-like formatter directly, by passing a format, a list of typed arguments and a
 * locale and comparing the resulting text. Fixed tables cover the conversions, flags and locale
 * rules, and a second test compares plain numbers with snprintf. The remaining tests pin down what
 * happens to placeholders whose argument is missing or of the wrong kind, and to oversized widths
 * and precisions.
 */
#include "Support/LocalizedFormat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>

using namespace duruzivoza;

TEST(LocalizedFormat, FormatsEachConversion) {
    struct Case {
        const char* format;
        std::vector<FormatArgument> arguments;
        const char* expected;
    };
    // Signed conversions keep the full 64-bit value, while unsigned ones view a negative number at
    // the width of the modifier: -1 is 4294967295 for "%u" and "ff" for "%hhx". Ties round to the
    // even digit, so 0.25 with "%+.1f" gives "+0.2". A percent sign without a complete conversion,
    // as in "%5" at the end, stays text and uses up no argument.
    const Case cases[] = {
        {"%@ and %@", {"tea", FormatArgument::object("42")}, "tea and 42"},
        {"%2$@ before %1$@", {"first", "second"}, "second before first"},
        {"%1$@, %1$@ again", {"echo"}, "echo, echo again"},
        {"[%6@] [%-6@]", {"ab", "cd"}, "[    ab] [cd    ]"},
        {"%d", {42}, "42"},
        {"%d", {-42}, "-42"},
        {"%lld", {std::numeric_limits<std::int64_t>::min()}, "-9223372036854775808"},
        {"%llu", {std::numeric_limits<std::uint64_t>::max()}, "18446744073709551615"},
        // A 64-bit count is never cut to the width of "%d".
        {"%d", {std::int64_t{5000000000}}, "5000000000"},
        {"%d", {std::uint64_t{18446744073709551615u}}, "18446744073709551615"},
        {"%u", {-1}, "4294967295"},
        {"%lu", {-1}, "18446744073709551615"},
        {"%hhx", {-1}, "ff"},
        {"%x %X %#x %#X %o %#o", {255, 255, 255, 255, 8, 8}, "ff FF 0xff 0XFF 10 010"},
        {"%#x", {0}, "0"},
        {"%c%c", {72, 0x00e7}, "H\u00e7"},
        {"[%5d] [%-5d] [%05d] [%+d] [% d] [%.3d] [%8.3d]",
         {42, 42, 42, 42, 42, 7, -7},
         "[   42] [42   ] [00042] [+42] [ 42] [007] [    -007]"},
        {"%'d", {1234567}, "1,234,567"},
        {"%f", {1.5}, "1.500000"},
        {"%.2f", {3.14159}, "3.14"},
        {"%.0f", {2.7}, "3"},
        {"%#.0f", {3.0}, "3."},
        {"%8.3f|%-8.2f|%08.2f", {3.14159, 2.5, -3.14159}, "   3.142|2.50    |-0003.14"},
        {"%+.1f", {0.25}, "+0.2"},
        {"%e", {12345.678}, "1.234568e+04"},
        {"%.2E", {0.000123}, "1.23E-04"},
        {"%g %g %g %g", {0.0001, 1e-5, 123456789.0, 100.0}, "0.0001 1e-05 1.23457e+08 100"},
        {"%G", {1e-10}, "1E-10"},
        {"%#g", {1.5}, "1.50000"},
        {"%#g", {999999.5}, "1.00000e+06"},
        {"%a", {1.0}, "0x1p+0"},
        {"%A", {2.5}, "0X1.4P+1"},
        {"%f %F", {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}, "inf -INF"},
        {"%5.1f", {std::nan("")}, "  nan"},
        {"%'.2f", {1234567.891}, "1,234,567.89"},
        // Escapes and a lone percent sign stay text.
        {"100%% of %d", {3}, "100% of 3"},
        {"%d%", {3}, "3%"},
        {"%d then %5", {3}, "3 then %5"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LocalizedFormat::format(c.format, c.arguments, "en_US"), c.expected) << c.format;
    }
}

// Beside the C library as an oracle, for numbers where the two must agree.
TEST(LocalizedFormat, AgreesWithTheCLibraryForPlainNumbers) {
    const char* integerFormats[] = {"%d", "%5d", "%-7d|", "%07d", "%+d", "% d", "%.4d", "%x", "%#o", "%#10x", "%-#8X|"};
    // 2147483647 is the largest value, so the results do not depend on how numbers beyond 32 bits
    // are treated.
    const long long integers[] = {0, 1, -1, 7, 255, -12345, 4096, 2147483647};
    for (const char* format : integerFormats) {
        for (long long value : integers) {
            std::string wide = std::string(format);
            // snprintf needs the "ll" modifier to read a long long; without it the call would be
            // undefined. It goes before the conversion letter, so "%5d" becomes "%5lld" and
            // "%-#8X|" becomes "%-#8llX|".
            wide.insert(wide.find_first_of("dxXo"), "ll");
            char expected[128];
            std::snprintf(expected, sizeof expected, wide.c_str(), value);
            // The inserted "ll" contains none of these letters, so the check is true just for the
            // hexadecimal and octal formats.
            if (wide.find_first_of("xXo") != std::string::npos && value < 0) {
                continue; // unsigned views of negatives differ by design (width of the modifier)
            }
            EXPECT_EQ(LocalizedFormat::format(wide, {value}, "en_US"), expected) << wide << " " << value;
        }
    }
    const char* floatFormats[] = {"%f", "%.0f", "%.3f",  "%10.2f", "%-10.1f|", "%010.3f", "%e",   "%.3e",
                                  "%g", "%.3g", "%.10g", "%G",     "%#g",      "%+.2f",   "% .2e"};
    // The values include a negative zero, whose sign must be kept, and numbers on both sides of
    // the point where "%g" changes notation: 0.000123456 stays in plain form, 1e-7 gets an
    // exponent.
    const double floats[] = {0.0, -0.0, 1.0, -1.5, 0.1, 123.456, 1e-7, 6.02214076e23, 999999.5, 0.000123456};
    for (const char* format : floatFormats) {
        for (double value : floats) {
            if (std::string(format) == "%#g" && value == 999999.5) {
                continue; // glibc drops the kept zeros when rounding carries ("1.e+06"); C asks for "1.00000e+06"
            }
            char expected[128];
            // snprintf follows the process's C locale, so the results can agree with en_US only
            // while its decimal separator is a dot.
            std::snprintf(expected, sizeof expected, format, value);
            EXPECT_EQ(LocalizedFormat::format(format, {value}, "en_US"), expected) << format << " " << value;
        }
    }
}

TEST(LocalizedFormat, FollowsTheLocalesSeparators) {
    EXPECT_EQ(LocalizedFormat::format("%.1f", {1.5}, "tr_TR"), "1,5");
    // The apostrophe flag asks for grouping, and both separators then come from the locale: 1234.5
    // gives "1.234,50" in German. The French case below has no such flag and stays ungrouped.
    EXPECT_EQ(LocalizedFormat::format("%'.2f", {1234.5}, "de_DE"), "1.234,50");
    EXPECT_EQ(LocalizedFormat::format("%'d", {1234567}, "de_DE"), "1.234.567");
    EXPECT_EQ(LocalizedFormat::format("%.2f", {1234.5}, "fr_FR"), "1234,50");
    // Integers without the grouping flag are never grouped.
    EXPECT_EQ(LocalizedFormat::format("%d", {1234567}, "de_DE"), "1234567");
}

TEST(LocalizedFormat, NewUserDecimalFiguresUseTheLocalesDigits) {
    // One digit set per language: a count in an Arabic sentence has the
    // Arabic-Indic digits its byte figures and dates have.
    struct Case {
        const char* format;
        FormatArgument argument;
        const char* locale;
        const char* shown;
    };
    // The zeros that pad "%05d" change to the locale's digits too, so 42 becomes five Arabic-Indic
    // digits, while the minus sign of -7 stays as it is. The region matters as well: "ar" and
    // "ar_MA" use different digits.
    const Case cases[] = {
        {"%lld files", FormatArgument(std::int64_t{1234}), "ar", "\u0661\u0662\u0663\u0664 files"},
        {"%d", FormatArgument(-7), "ar", "-\u0667"},
        {"%05d", FormatArgument(42), "ar", "\u0660\u0660\u0660\u0664\u0662"},
        {"%.1f", FormatArgument(1.5), "ar", "\u0661\u066b\u0665"},
        {"%u", FormatArgument(std::uint64_t{90}), "ar", "\u0669\u0660"},
        {"%x", FormatArgument(255), "ar", "ff"}, // not a decimal figure
        {"%lld%%", FormatArgument(std::int64_t{24}), "ar", "\u0662\u0664%"},
        {"%lld files", FormatArgument(std::int64_t{1234}), "en", "1234 files"},
        {"%lld", FormatArgument(std::int64_t{1234}), "ar_MA", "1234"}, // the Maghreb writes Latin digits
        {"%lld", FormatArgument(std::int64_t{1234}), "de_DE", "1234"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LocalizedFormat::format(c.format, {c.argument}, c.locale), c.shown) << c.format << " " << c.locale;
    }
}

TEST(LocalizedFormat, PlaceholdersWhoseArgumentDoesNotFitStayAsWritten) {
    // Each placeholder is judged by itself against its own argument, so two mismatches leave the
    // whole text as written. The formatter does no falling back; that is done by the catalog.
    EXPECT_EQ(LocalizedFormat::format("%d and %@", {"text", 3}, "en"), "%d and %@");
    // Running out of arguments leaves the rest in place: the first "%d" takes 3 and the second
    // stays.
    EXPECT_EQ(LocalizedFormat::format("%d %d", {3}, "en"), "3 %d");
    // "%s" is not accepted even for a text argument; texts go through "%@".
    EXPECT_EQ(LocalizedFormat::format("%s", {"text"}, "en"), "%s");
}

TEST(LocalizedFormat, WidthAndPrecisionAreBounded) {
    // The width is cut to 1024, giving 1023 spaces and the digit. The number written in the format
    // is too large for 32 bits, so reading it must not overflow.
    EXPECT_EQ(LocalizedFormat::format("%99999999999d", {1}, "en").size(), 1024u);
    // The precision has the same limit: "1", the decimal point and 1024 decimals make 1026
    // characters.
    EXPECT_EQ(LocalizedFormat::format("%.99999999999f", {1.0}, "en").size(), 1026u);
}
