#include "Support/PathIdentity.h"
#include "Support/UniqueRowIDs.h"

#include <gtest/gtest.h>

using namespace duruzivoza;

TEST(UniqueRowIDs, PlacesThatSlugAlikeKeepDistinctStableIDs) {
    // "a b.dmg" and "a-b.dmg" share a slug; the later one gets its path's suffix.
    const std::string first = "/home/u/Downloads/a b.dmg";
    const std::string second = "/home/u/Downloads/a-b.dmg";
    ASSERT_EQ(PathIdentity::slug("a b.dmg"), PathIdentity::slug("a-b.dmg"));

    UniqueRowIDs ids;
    const auto slugged = "installer." + PathIdentity::slug("a b.dmg");
    EXPECT_EQ(ids.claim(slugged, first), slugged);
    const auto later = ids.claim(slugged, second);
    EXPECT_EQ(later, slugged + UniqueRowIDs::suffix(second));
    EXPECT_NE(later, slugged);

    // The suffix depends on the path only, not on the order places are met in.
    UniqueRowIDs reversed;
    EXPECT_EQ(reversed.claim(slugged, second), slugged);
    EXPECT_EQ(reversed.claim(slugged, first), slugged + UniqueRowIDs::suffix(first));
}

TEST(UniqueRowIDs, TheSuffixIsTheFirstFourBytesOfTheSHA256InHex) {
    // SHA-256("abc") = ba7816bf…
    EXPECT_EQ(UniqueRowIDs::suffix("abc"), ".ba7816bf");
    EXPECT_EQ(UniqueRowIDs::suffix(""), ".e3b0c442");
}
