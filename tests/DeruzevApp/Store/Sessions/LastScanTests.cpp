#include "Store/Sessions/HomeVolumeCapacity.h"
#include "Store/Sessions/LastScan.h"
#include "Store/Settings/UserDefaults.h"
#include "Store/Text/RelativeAge.h"
#include "Store/Text/StoreTexts.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>

using namespace deruzev;
using duruzivoza::EstimateTotal;
using std::chrono::system_clock;

namespace {

std::size_t unreadableLines(const duruzivoza::test::LogCapture& log) {
    std::size_t count = 0;
    for (const auto& entry : log.entries()) {
        count += entry.message.find("last scan unreadable") != std::string::npos ? 1 : 0;
    }
    return count;
}

} // namespace

TEST(LastScan, SurvivesTheSettingsFileExactly) {
    duruzivoza::test::TemporaryFolder folder;
    LastScan record;
    record.finishedAt = LastScan::Date(std::chrono::microseconds(1'765'432'109'876'543));
    record.safe = EstimateTotal{-5, true};
    record.waiting = EstimateTotal{(std::int64_t{1} << 32) + 7, false};
    record.cleanupFound = EstimateTotal{INT64_MAX, true};
    {
        UserDefaults defaults(folder.path());
        EXPECT_FALSE(LastScan::load(defaults));
        record.save(defaults);
    }
    UserDefaults reopened(folder.path());
    EXPECT_EQ(LastScan::load(reopened), record);
    // Seconds since 2001, as the stored form says.
    const auto stored = nlohmann::json::parse(reopened.string(LastScan::key)->toStdString());
    EXPECT_NEAR(stored.at("finishedAt").get<double>(), 1'765'432'109.876543 - 978'307'200, 1e-6);
}

TEST(LastScan, AnUnreadableRecordIsNothingWithOneLogLine) {
    duruzivoza::test::TemporaryFolder folder;
    UserDefaults defaults(folder.path());
    const std::string estimate = R"({"bytes":1,"isLowerBound":false})";
    for (const std::string& text :
         {R"({"finishedAt":"yesterday","safe":)" + estimate + R"(,"waiting":)" + estimate + R"(,"cleanupFound":)" +
              estimate + "}",
          R"({"finishedAt":1,"safe":)" + estimate + R"(,"waiting":)" + estimate + "}", std::string("{")}) {
        defaults.set(LastScan::key, QString::fromStdString(text));
        duruzivoza::test::LogCapture log;
        EXPECT_FALSE(LastScan::load(defaults)) << text;
        EXPECT_EQ(unreadableLines(log), 1u) << text;
    }
    duruzivoza::test::LogCapture log;
    defaults.remove(LastScan::key);
    EXPECT_FALSE(LastScan::load(defaults));
    defaults.set(LastScan::key, 12);
    EXPECT_FALSE(LastScan::load(defaults));
    EXPECT_EQ(unreadableLines(log), 0u);
}

TEST(RelativeAge, AFutureDateReadsAsNow) {
    const auto now = system_clock::now();
    EXPECT_EQ(RelativeAge::text(now + std::chrono::seconds(10), now), RelativeAge::text(now, now));
    EXPECT_EQ(RelativeAge::text(now - std::chrono::hours(24), now), "yesterday");
    EXPECT_EQ(RelativeAge::text(now - std::chrono::minutes(5), now), "5 minutes ago");
}

TEST(ScanDuration, RoundsToWholeSecondsAndHasNoHours) {
    struct Case {
        double seconds;
        const char* expected;
    };
    const double notANumber = std::nan("");
    // A number and its unit are joined by a no-break space, so a wrapped line
    // never leaves "12" at the end of one line and "s" on the next.
    for (const auto& c : {Case{0, "0\u00A0s"}, Case{-3, "0\u00A0s"}, Case{notANumber, "0\u00A0s"},
                          Case{0.4, "1\u00A0s"}, Case{59.4, "59\u00A0s"}, Case{59.5, "1\u00A0min 0\u00A0s"},
                          Case{125, "2\u00A0min 5\u00A0s"}, Case{3600, "60\u00A0min 0\u00A0s"}}) {
        EXPECT_EQ(ScanDuration::formatted(c.seconds), c.expected) << c.seconds;
    }
}

TEST(EstimateText, ZeroIsWrittenInDigitsAndALowerBoundSaysSo) {
    EXPECT_EQ(formatted(EstimateTotal{0, false}), "0 KB");
    EXPECT_EQ(formatted(EstimateTotal{0, true}), "at least 0 KB");
    EXPECT_EQ(formatted(EstimateTotal{1'200'000, false}), "1.2 MB");
    EXPECT_EQ(formatted(EstimateTotal{1'200'000, true}), "at least 1.2 MB");
}

TEST(HomeVolumeCapacity, RecordsDifferingOnlyInTheVolumeDiffer) {
    EXPECT_NE((HomeVolumeCapacity{1, 2, std::filesystem::path("/")}),
              (HomeVolumeCapacity{1, 2, std::filesystem::path("/home")}));
    EXPECT_EQ((HomeVolumeCapacity{1, 2, std::nullopt}), (HomeVolumeCapacity{1, 2, std::nullopt}));
}
