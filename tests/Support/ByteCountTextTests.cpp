#include "Support/ByteCountText.h"
#include "Support/Localization.h"

#include <gtest/gtest.h>

#include <limits>

using namespace duruzivoza;

// The test main pins English; the bundle beside the program holds the unit words.
TEST(ByteCountText, FileStyleWithDecimalUnits) {
    struct Case {
        std::int64_t bytes;
        const char* expected;
    };
    const Case cases[] = {
        {0, "Zero KB"},
        {1, "1 byte"},
        {532, "532 bytes"},
        {999, "999 bytes"},
        {1000, "1 KB"},
        {1499, "1 KB"},
        {1500, "2 KB"},
        {999'499, "999 KB"},
        {999'500, "1 MB"}, // rounds to 1000 KB: the next unit
        {1'000'000, "1 MB"},
        {1'200'000, "1.2 MB"},
        {1'250'000, "1.3 MB"},
        {999'950'000, "1 GB"},
        {15'300'000'000, "15.3 GB"},
        {15'345'000'000, "15.35 GB"},
        {2'000'000'000'000, "2 TB"},
        {3'140'000'000'000'000, "3.14 PB"},
        {std::numeric_limits<std::int64_t>::max(), "9.22 EB"},
        {-532, "-532 bytes"},
        {-1'200'000, "-1.2 MB"},
        {std::numeric_limits<std::int64_t>::min(), "-9.22 EB"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ByteCountText::file(c.bytes), c.expected) << c.bytes;
    }
}

TEST(ByteCountText, NumbersFollowTheLocale) {
    EXPECT_EQ(ByteCountText::file(1'200'000, "tr_TR"), "1,2 MB");
    EXPECT_EQ(ByteCountText::file(15'345'000'000, "de_DE"), "15,35 GB");
    EXPECT_EQ(ByteCountText::file(1'200'000, "en_US"), "1.2 MB");
}

// Figures set the number and the unit apart: zero stays in digits, and the
// two parts put together read as the numeric file style.
TEST(ByteCountText, PartsSplitTheCountFromTheUnitInEachLanguage) {
    struct Case {
        const char* language;
        std::int64_t bytes;
        ByteCountText::ByteParts expected;
    };
    const Case cases[] = {
        {"en", 0, {"0", "bytes"}},
        {"en", 1, {"1", "byte"}},
        {"en", 532, {"532", "bytes"}},
        {"en", 1'500'000'000, {"1.5", "GB"}},
        {"en", 999'500, {"1", "MB"}},
        {"en", -1'200'000, {"-1.2", "MB"}},
        {"tr", 0, {"0", "bayt"}},
        {"tr", 1'500'000'000, {"1,5", "GB"}},
        {"tr", 15'345'000'000, {"15,35", "GB"}},
    };
    for (const auto& c : cases) {
        Localization::setPreferredLanguage(c.language);
        Localization::resetForTesting();
        const auto parts = ByteCountText::parts(c.bytes);
        EXPECT_EQ(parts.count, c.expected.count) << c.language << " " << c.bytes;
        EXPECT_EQ(parts.unit, c.expected.unit) << c.language << " " << c.bytes;
        if (c.bytes != 0) {
            EXPECT_EQ(parts.count + " " + parts.unit, ByteCountText::file(c.bytes)) << c.language << " " << c.bytes;
        }
    }
    Localization::setPreferredLanguage(std::nullopt);
    Localization::resetForTesting();
}

// The badges' figures: three significant digits in every unit.
TEST(ByteCountText, NonAdaptiveKeepsThreeSignificantDigitsInEachLanguage) {
    struct Case {
        const char* language;
        std::int64_t bytes;
        const char* expected;
    };
    const Case cases[] = {
        {"en", 0, "0 bytes"},
        {"en", 1, "1 byte"},
        {"en", 999, "999 bytes"},
        {"en", 1'000, "1 KB"},
        {"en", 1'234, "1.23 KB"},
        {"en", 1'500, "1.5 KB"},
        {"en", 12'345, "12.3 KB"},
        {"en", 999'499, "999 KB"},
        {"en", 999'500, "1 MB"},  // rounds to 1000 KB: the next unit
        {"en", 99'960, "100 KB"}, // 99.96 rounds to a three-digit whole
        {"en", 12'345'678, "12.3 MB"},
        {"en", 123'456'789, "123 MB"},
        {"en", 1'500'000'000, "1.5 GB"},
        {"en", 15'345'000'000, "15.3 GB"},
        {"en", -1'234, "-1.23 KB"},
        {"en", std::numeric_limits<std::int64_t>::max(), "9.22 EB"},
        {"en", std::numeric_limits<std::int64_t>::min(), "-9.22 EB"},
        {"tr", 0, "0 bayt"},
        {"tr", 1'234, "1,23 KB"},
        {"tr", 12'345'678, "12,3 MB"},
        {"tr", 123'456'789, "123 MB"},
        {"tr", 1'500'000'000, "1,5 GB"},
    };
    for (const auto& c : cases) {
        Localization::setPreferredLanguage(c.language);
        Localization::resetForTesting();
        EXPECT_EQ(ByteCountText::nonAdaptiveFile(c.bytes), c.expected) << c.language << " " << c.bytes;
    }
    Localization::setPreferredLanguage(std::nullopt);
    Localization::resetForTesting();
}

// Memory sizes count in binary units, so installed memory reads as the round
// figure it was sold as.
TEST(ByteCountText, MemoryStyleCountsInBinaryUnits) {
    struct Case {
        std::int64_t bytes;
        const char* expected;
    };
    const Case cases[] = {
        {0, "0 KB"},
        {1, "1 byte"},
        {1023, "1023 bytes"},
        {1024, "1 KB"},
        {1'048'576, "1 MB"},
        {1'610'612'736, "1.5 GB"},
        {17'179'869'184, "16 GB"},
        {16'000'000'000, "14.9 GB"},
        {1'099'511'627'776, "1 TB"},
        {-1'610'612'736, "-1.5 GB"},
        {std::numeric_limits<std::int64_t>::max(), "8 EB"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ByteCountText::memory(c.bytes, "en_US"), c.expected) << c.bytes;
    }
    EXPECT_EQ(ByteCountText::memory(1'610'612'736, "tr_TR"), "1,5 GB");
}
