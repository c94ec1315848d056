/*
 * Checks the conversion between moments and yyyy-mm-dd day names in a given time zone. One
 * direction names the local day of a UTC moment, the other returns the moment that day starts, or
 * nothing for a name it rejects. The last test covers looking up the zones themselves.
 */
#include "Removal/DayFormatter.h"
#include "RemovalLogTestSupport.h"

#include <gtest/gtest.h>

using namespace duruzivoza;
using duruzivoza::test::formatterIn;
using duruzivoza::test::utc;

TEST(DayFormatter, NamesTheLocalDayOfAMoment) {
    auto istanbul = formatterIn("Europe/Istanbul"); // UTC+3 all year
    EXPECT_EQ(istanbul.string(utc(2024, 3, 1, 20, 59, 59)), "2024-03-01");
    EXPECT_EQ(istanbul.string(utc(2024, 3, 1, 21, 0, 0)), "2024-03-02");
    auto newYork = formatterIn("America/New_York");
    // New York is at UTC-5 here, so this is 23:59:59 on the leap day.
    EXPECT_EQ(newYork.string(utc(2024, 3, 1, 4, 59, 59)), "2024-02-29");
}

TEST(DayFormatter, ParsesOnlyNamesThatFormatBackToThemselves) {
    auto formatter = formatterIn("Europe/Istanbul");
    // Local midnight at UTC+3 is 21:00 UTC on the day before.
    EXPECT_EQ(formatter.date("2024-03-01"), utc(2024, 2, 29, 21));
    EXPECT_EQ(formatter.date("2024-02-29"), utc(2024, 2, 28, 21));
    // The first name has the usual ten characters, so a length check alone would let it through.
    for (const char* name :
         {"2024-1-015", "2024-3-1", "2024-03-1", "2023-02-29", "2024-02-30", "2024-13-01", "2024-00-10", "2024-03-00",
          "0000-01-01", "+024-03-01", " 024-03-01", "2024-03-01 ", "2024/03/01", "20240301", "２０２４-03-01", "",
          // Real dates, yet too far from now for a moment to hold.
          "9999-12-31", "2262-04-13", "1677-09-20", "0001-01-01"}) {
        EXPECT_FALSE(formatter.date(name)) << name;
    }
}

TEST(DayFormatter, ADayWhoseMidnightWasSkippedStartsWhenTheClocksJumped) {
    // São Paulo moved its clocks from 00:00 to 01:00 on 4 November 2018.
    auto formatter = formatterIn("America/Sao_Paulo");
    auto start = formatter.date("2018-11-04");
    ASSERT_TRUE(start);
    EXPECT_EQ(formatter.string(*start), "2018-11-04");
    // One second earlier must still be the previous day, which proves that the start is the day's
    // first moment, 01:00 local time.
    EXPECT_EQ(formatter.string(*start - std::chrono::seconds(1)), "2018-11-03");
}

TEST(Calendar, UnknownZonesAreRefused) {
    EXPECT_FALSE(Calendar::gregorian("Mars/Olympus_Mons"));
    EXPECT_TRUE(Calendar::gregorian("UTC"));
    EXPECT_EQ(Calendar::current().timeZoneIdentifier(), "UTC"); // the test main pins TZ=UTC
}
