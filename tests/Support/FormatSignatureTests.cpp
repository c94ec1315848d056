#include "Support/FormatSignature.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <vector>

namespace duruzivoza {

void PrintTo(FormatSignature::Kind kind, std::ostream* out) {
    switch (kind) {
    case FormatSignature::Kind::object:
        *out << "object";
        break;
    case FormatSignature::Kind::integer:
        *out << "integer";
        break;
    case FormatSignature::Kind::floatingPoint:
        *out << "floatingPoint";
        break;
    case FormatSignature::Kind::unsupported:
        *out << "unsupported";
        break;
    }
}

void PrintTo(const FormatSignature::Conversion& conversion, std::ostream* out) {
    *out << "{";
    if (conversion.position) {
        *out << *conversion.position << "$ ";
    }
    PrintTo(conversion.kind, out);
    *out << "}";
}

} // namespace duruzivoza

using namespace duruzivoza;

namespace {

using Kind = FormatSignature::Kind;
using Conversion = FormatSignature::Conversion;
using Kinds = std::optional<std::vector<Kind>>;

constexpr auto object = Kind::object;
constexpr auto integer = Kind::integer;
constexpr auto floating = Kind::floatingPoint;
constexpr auto unsupported = Kind::unsupported;

Conversion plain(Kind kind) { return Conversion{std::nullopt, kind}; }
Conversion at(std::int64_t position, Kind kind) { return Conversion{position, kind}; }

} // namespace

TEST(FormatSignature, ReadsPlaceholdersAndTheArgumentList) {
    struct Case {
        const char* format;
        std::vector<Conversion> conversions;
        Kinds kinds;
    };
    const Case cases[] = {
        {"", {}, std::vector<Kind>{}},
        {"no placeholders at all", {}, std::vector<Kind>{}},
        {"100%% sure", {}, std::vector<Kind>{}},
        {"trailing %", {}, std::vector<Kind>{}},
        {"%%%%", {}, std::vector<Kind>{}},
        {"%@ and %d", {plain(object), plain(integer)}, std::vector<Kind>{object, integer}},
        {"%lld %llu %zu %qd %hhd %ld %jd %td", std::vector<Conversion>(8, plain(integer)),
         std::vector<Kind>(8, integer)},
        {"%i %u %x %X %o %c %D %U %O", std::vector<Conversion>(9, plain(integer)), std::vector<Kind>(9, integer)},
        {"%f %F %e %E %g %G %a %A %Lf", std::vector<Conversion>(9, plain(floating)), std::vector<Kind>(9, floating)},
        {"%-08.3f|%+d|% d|%#x|%'d",
         {plain(floating), plain(integer), plain(integer), plain(integer), plain(integer)},
         std::vector<Kind>{floating, integer, integer, integer, integer}},
        {"%s %S %p %n %C", std::vector<Conversion>(5, plain(unsupported)), std::vector<Kind>(5, unsupported)},
        // The star is outside the flag set: it is the conversion, and unsupported.
        {"%*d", {plain(unsupported)}, std::vector<Kind>{unsupported}},
        // Text order 2 then 1: the argument list is in argument order.
        {"%2$d %1$@", {at(2, integer), at(1, object)}, std::vector<Kind>{object, integer}},
        {"%1$@ %2$d %1$@", {at(1, object), at(2, integer), at(1, object)}, std::vector<Kind>{object, integer}},
        {"%1$d %3$d", {at(1, integer), at(3, integer)}, std::nullopt},
        {"%1$@ %d", {at(1, object), plain(integer)}, std::nullopt},
        {"%1$d %1$@", {at(1, integer), at(1, object)}, std::nullopt},
        {"%0$d", {at(0, integer)}, std::nullopt},
        // Position 0 names no argument, even beside the largest position.
        {"%0$d and %2$d", {at(0, integer), at(2, integer)}, std::nullopt},
        {"%2$@ %0$d", {at(2, object), at(0, integer)}, std::nullopt},
        {"%01$d", {at(1, integer)}, std::vector<Kind>{integer}},
        // Digits that are not followed by "$" are a width.
        {"%12d", {plain(integer)}, std::vector<Kind>{integer}},
        // Unicode digits before "$": a position that cannot be parsed ends the scan.
        {"%\u0661$d and %d", {plain(unsupported)}, std::vector<Kind>{unsupported}},
        {"%\u0661d", {plain(unsupported)}, std::vector<Kind>{unsupported}},
        {"%99999999999999999999$d", {plain(unsupported)}, std::vector<Kind>{unsupported}},
        {"%1$", {plain(unsupported)}, std::vector<Kind>{unsupported}},
        // The text ends inside flags and width: nothing is recorded.
        {"%d then %5", {plain(integer)}, std::vector<Kind>{integer}},
        // Plural variable references.
        {"%#@files@", {plain(unsupported)}, std::vector<Kind>{unsupported}},
        {"%2$#@files@ %1$@", {at(2, unsupported), at(1, object)}, std::vector<Kind>{object, unsupported}},
        {"%d %#@files", {plain(integer)}, std::vector<Kind>{integer}},
        {"%d %#@", {plain(integer)}, std::vector<Kind>{integer}},
        // User-perceived characters: an accent joins the character before it.
        {"%e\u0301", {plain(unsupported)}, std::vector<Kind>{unsupported}},
        {"%\u0301d", {}, std::vector<Kind>{}},
        {"\u00e7%@ \u00fc", {plain(object)}, std::vector<Kind>{object}},
        // Letters beyond ASCII are no conversion, whatever their low byte ('d', '@').
        {"%\u0164 %\u0140", {plain(unsupported), plain(unsupported)}, std::vector<Kind>{unsupported, unsupported}},
    };
    for (const auto& c : cases) {
        const FormatSignature signature(c.format);
        EXPECT_EQ(signature.conversions(), c.conversions) << c.format;
        EXPECT_EQ(signature.kinds(), c.kinds) << c.format;
    }
}

TEST(FormatSignature, AcceptsExactlyTheArgumentsItDescribes) {
    struct Case {
        const char* format;
        std::vector<FormatArgument> arguments;
        bool accepted;
    };
    const Case cases[] = {
        {"", {}, true},
        {"", {1}, false},
        {"%d", {}, false},
        {"%d", {1}, true},
        {"%d", {1, 2}, false},
        {"%d", {std::uint64_t{1}}, true},
        {"%d", {std::int8_t{1}}, true},
        {"%lld", {1.5}, false},
        {"%f", {1.5f}, true},
        {"%f", {1}, false},
        {"%@", {"text"}, true},
        {"%@", {FormatArgument::object("7")}, true},
        {"%@", {7}, false},
        {"%2$d %1$@", {"a", 1}, true},
        {"%2$d %1$@", {1, "a"}, false},
        {"%*d", {3, 4}, false},
        {"%*d", {4}, false},
        {"%s", {"text"}, false},
        {"%1$d %3$d", {1, 2, 3}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatSignature(c.format).accepts(c.arguments), c.accepted) << c.format;
    }
}

TEST(FormatSignature, ReadingKeepsWhereThingsAre) {
    const std::string text = "a %% b %2$-5.1f c %#@x@ %";
    const auto reading = FormatSignature::read(text);
    ASSERT_EQ(reading.placeholders.size(), 2u);
    EXPECT_EQ(text.substr(reading.placeholders[0].begin, reading.placeholders[0].end - reading.placeholders[0].begin),
              "%2$-5.1f");
    EXPECT_EQ(reading.placeholders[0].modifiers, "-5.1");
    EXPECT_EQ(reading.placeholders[0].conversion, "f");
    EXPECT_EQ(reading.placeholders[1].variable, "x");
    EXPECT_EQ(reading.escapedPercents, std::vector<std::size_t>{2});
    EXPECT_EQ(reading.end, text.size() - 1); // the lone trailing "%"
}
