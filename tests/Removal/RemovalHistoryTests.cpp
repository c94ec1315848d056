#include "Removal/RemovalDayFile.h"
#include "Removal/RemovalLog.h"
#include "RemovalLogTestSupport.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

using namespace duruzivoza;
using namespace duruzivoza::test;

namespace {

struct HistoryFixture : ::testing::Test {
    TemporaryFolder folder;
    std::filesystem::path directory = folder / "removals";
    Calendar istanbul = *Calendar::gregorian("Europe/Istanbul");
    RemovalLog log{directory, DayFormatter(istanbul), [] { return utc(2024, 3, 1, 12); }};

    void writeDay(const std::string& name, const std::vector<RemovalRecord>& records) const {
        folder.write("removals/" + name, RemovalDayFile::encode(records));
    }

    std::vector<std::string> dayNames(const std::vector<RemovalDay>& days) const {
        std::vector<std::string> names;
        for (const auto& day : days) {
            names.push_back(log.days().string(day.date));
        }
        return names;
    }
};

RemovalRecord record(std::string path, std::string method, std::chrono::system_clock::time_point when,
                     std::int64_t allocated = 100) {
    return RemovalRecord(std::move(path), allocated, allocated, 0, 0, EvidenceLevel::strong, std::move(method),
                         std::nullopt, when);
}

} // namespace

TEST_F(HistoryFixture, AMissingOrEmptyFolderHasNoHistory) {
    EXPECT_TRUE(log.history(RemovalLog::allDays).empty());
    EXPECT_EQ(log.totals(utc(2024, 3, 1), istanbul), RemovalTotals::empty());
    std::filesystem::create_directories(directory);
    EXPECT_TRUE(log.history(90).empty());
    EXPECT_TRUE(log.totals(istanbul).isEmpty());
    EXPECT_TRUE(RemovalTotals::empty().isEmpty());
    EXPECT_FALSE(RemovalTotals::empty().firstRemoval);
}

TEST_F(HistoryFixture, OnlyStrictDayNamesAreDays) {
    auto kept = record("/kept", "trash", utc(2024, 3, 1, 9));
    writeDay("2024-03-01.json", {kept});
    writeDay("2024-03-01.corrupt-0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9.json",
             {record("/aside", "trash", utc(2024, 3, 1))});
    writeDay("2024-3-01.json", {record("/one-digit", "trash", utc(2024, 3, 1))});
    writeDay("2024-1-015.json", {record("/odd", "trash", utc(2024, 1, 15))});
    writeDay("2024-02-30.json", {record("/no-such-day", "trash", utc(2024, 3, 1))});
    writeDay("2024-03-02.txt", {record("/text", "trash", utc(2024, 3, 2))});
    folder.write("removals/notes.json", "[]");
    folder.write("removals/.append.lock");

    auto history = log.history(RemovalLog::allDays);
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].date, utc(2024, 2, 29, 21)); // local midnight in Istanbul
    EXPECT_EQ(history[0].records, std::vector<RemovalRecord>{kept});
    EXPECT_EQ(history[0].id(),
              static_cast<double>(
                  std::chrono::duration_cast<std::chrono::seconds>(utc(2024, 2, 29, 21).time_since_epoch()).count()));
}

TEST_F(HistoryFixture, EmptyDaysDoNotCountTowardTheLimit) {
    writeDay("2024-03-01.json", {record("/a", "trash", utc(2024, 3, 1, 9))});
    writeDay("2024-03-02.json", {record("/b", "trash", utc(2024, 3, 2, 9))});
    writeDay("2024-03-05.json",
             {record("/c", "trash", utc(2024, 3, 5, 9)), record("/d", "trash", utc(2024, 3, 5, 10))});
    folder.write("removals/2024-03-06.json", "[]");

    EXPECT_TRUE(log.history(0).empty());
    EXPECT_EQ(dayNames(log.history(2)), (std::vector<std::string>{"2024-03-05", "2024-03-02"}));
    EXPECT_EQ(dayNames(log.history(RemovalLog::allDays)),
              (std::vector<std::string>{"2024-03-05", "2024-03-02", "2024-03-01"}));
    EXPECT_EQ(log.history(1)[0].allocatedBytes(), 200);
}

TEST_F(HistoryFixture, AnUndecodableDayIsLoggedLeftOutAndLeftInPlace) {
    writeDay("2024-03-01.json", {record("/a", "trash", utc(2024, 3, 1, 9))});
    folder.write("removals/2024-03-02.json", "[{\"path\":");
    LogCapture capture;
    auto history = log.history(RemovalLog::allDays);
    EXPECT_EQ(dayNames(history), std::vector<std::string>{"2024-03-01"});
    EXPECT_EQ(log.totals(utc(2024, 3, 2), istanbul).itemCount, 1);
    EXPECT_EQ(readBytes(directory / "2024-03-02.json"), "[{\"path\":");
    auto entries = capture.entries();
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries[0].category, "removal");
    EXPECT_EQ(entries[0].level, LogLevel::error);
    EXPECT_EQ(entries[0].message, "removal log day 2024-03-02.json unreadable: <private>");
}

TEST_F(HistoryFixture, ThisMonthFollowsTheCalendarsZone) {
    writeDay("2024-03-01.json", {record("/march-first", "trash", utc(2024, 2, 29, 21, 30), 1),
                                 record("/march", "trash", utc(2024, 3, 1, 8), 2)});
    writeDay("2024-02-28.json", {record("/february", "trash", utc(2024, 2, 28, 9), 4)});
    writeDay("2023-03-15.json", {record("/last-year", "trash", utc(2023, 3, 15, 9), 8)});
    // "Now" is the first hour of 1 March in Istanbul, still 29 February in UTC.
    auto now = utc(2024, 2, 29, 21, 45);
    auto totals = log.totals(now, istanbul);
    EXPECT_EQ(totals.bytes, 15);
    EXPECT_EQ(totals.itemCount, 4);
    EXPECT_EQ(totals.bytesThisMonth, 3);
    EXPECT_EQ(totals.firstRemoval, utc(2023, 3, 15, 9));
    // In UTC that same moment belongs to February: the first record is still
    // February there too, while "/march" is not.
    auto utcCalendar = *Calendar::gregorian("UTC");
    EXPECT_EQ(log.totals(now, utcCalendar).bytesThisMonth, 1 + 4);
}

TEST(RemovalTotals, ApplicationsAreTrashedOrDeletedPathsEndingInDotApp) {
    auto when = utc(2024, 3, 1, 9);
    std::vector<RemovalDay> days{
        RemovalDay(utc(2024, 3, 1), {
                                        record("/Applications/Editor.app", "trash", when),
                                        record("/Applications/Player.app", "permanent", when),
                                        record("/Applications/Old.app", "trash-location-unknown", when),
                                        record("Remove Helper.app", "call", when),
                                        record("/Applications/SHOUT.APP", "trash", when),
                                        record("/Applications/Editor.app/Contents", "trash", when),
                                    })};
    auto totals = RemovalTotals(days, when, *Calendar::gregorian("UTC"));
    EXPECT_EQ(totals.applicationCount, 3);
    EXPECT_EQ(totals.itemCount, 6);
}

TEST_F(HistoryFixture, TheLifetimeCountOfLinuxApplicationsComesFromWhatEachRecordSays) {
    auto when = utc(2024, 3, 1, 9);
    auto application = [&](std::string path, std::string method) {
        auto made = record(std::move(path), std::move(method), when);
        made.removes = std::string(RemovalRecord::applicationRemoval);
        return made;
    };
    struct Case {
        RemovalRecord record;
        bool counts;
    };
    const std::vector<Case> cases{
        // An application's own row: its AppImage, its folder, its desktop
        // entry, or the call of its package manager, however it went.
        {application("/home/u/Applications/Tool.AppImage", "trash"), true},
        {application("/home/u/.local/opt/Zed/", "permanent"), true},
        {application("/home/u/.local/share/applications/tool.desktop", "trash-location-unknown"), true},
        {application("Text Editor", "call"), true},
        // The same places without the row saying so: residue, not the application.
        {record("/home/u/Applications/Tool.AppImage", "trash", when), false},
        {record("/home/u/.local/share/applications/tool.desktop", "trash", when), false},
        {record("Text Editor", "call", when), false},
        // A bundle counts by its name, as it always did.
        {record("/Applications/Editor.app", "trash", when), true},
        {record("Remove Helper.app", "call", when), false},
    };
    std::vector<RemovalRecord> records;
    int expected = 0;
    for (const auto& c : cases) {
        EXPECT_EQ(c.record.countsAsApplication(), c.counts) << c.record.path << " " << c.record.method;
        records.push_back(c.record);
        expected += c.counts ? 1 : 0;
    }
    // Written and read back through a day file, the records keep what they say.
    writeDay("2024-03-01.json", records);
    // A day file written before records said what they removed: its bundle
    // still counts, its Linux records do not.
    folder.write("removals/2024-02-28.json", R"([
  {
    "allocatedBytes" : 4096,
    "evidence" : 3,
    "logicalBytes" : 4096,
    "method" : "trash",
    "path" : "\/Applications\/Old.app",
    "timestamp" : "2024-02-28T09:30:00Z",
    "trashedURL" : "file:\/\/\/home\/u\/.local\/share\/Trash\/files\/Old.app\/"
  },
  {
    "allocatedBytes" : 10,
    "evidence" : 3,
    "logicalBytes" : 10,
    "method" : "trash",
    "path" : "\/home\/u\/Applications\/Older.AppImage",
    "timestamp" : "2024-02-28T09:31:00Z"
  }
])");
    const auto totals = log.totals(when, istanbul);
    EXPECT_EQ(totals.applicationCount, expected + 1);
    EXPECT_EQ(totals.itemCount, static_cast<std::int64_t>(cases.size()) + 2);
    const auto read = log.records(when);
    ASSERT_EQ(read.size(), records.size());
    EXPECT_EQ(read, records);
    // Only a record that says what it removed carries the member.
    const auto text = RemovalDayFile::encode({cases[0].record, cases[4].record});
    EXPECT_EQ(text.find("\"removes\" : \"application\""), text.rfind("\"removes\" : \"application\""));
    EXPECT_NE(text.find("\"removes\" : \"application\""), std::string::npos);
}

TEST(RemovalTotals, FirstRemovalIsTheEarliestWhateverTheOrderOfDays) {
    std::vector<RemovalDay> days{
        RemovalDay(utc(2024, 3, 5), {record("/c", "trash", utc(2024, 3, 5, 9))}),
        RemovalDay(utc(2023, 1, 2),
                   {record("/b", "trash", utc(2023, 1, 2, 23)), record("/a", "trash", utc(2023, 1, 2, 1))}),
        RemovalDay(utc(2024, 1, 1), {record("/d", "trash", utc(2024, 1, 1, 9))}),
    };
    auto totals = RemovalTotals(days, utc(2024, 3, 5), *Calendar::gregorian("UTC"));
    EXPECT_EQ(totals.firstRemoval, utc(2023, 1, 2, 1));
    EXPECT_FALSE(totals.isEmpty());
}

TEST(RemovalTotals, SumsStopAtTheLargestCount) {
    auto when = utc(2024, 3, 1, 9);
    auto big = std::numeric_limits<std::int64_t>::max() - 1;
    std::vector<RemovalDay> days{
        RemovalDay(utc(2024, 3, 1), {record("/a", "trash", when, big), record("/b", "trash", when, big)})};
    auto totals = RemovalTotals(days, when, *Calendar::gregorian("UTC"));
    EXPECT_EQ(totals.bytes, std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(days[0].allocatedBytes(), std::numeric_limits<std::int64_t>::max());
}

TEST_F(HistoryFixture, NewUserEmptyingTheTrashDoesNotCountWhatAMoveCountedAlready) {
    // Moved to the Trash on the 1st, then the Trash emptied on the 2nd: the
    // emptying writes its own records, which stay as they are, but the bytes
    // were counted once already, when they were moved.
    const std::string trash = "/home/u/.local/share/Trash/files/";
    auto moved = [&](std::string path, std::string location, std::int64_t bytes) {
        return RemovalRecord(std::move(path), bytes, bytes, 0, 0, EvidenceLevel::strong, "trash",
                             std::filesystem::path(trash + location), utc(2024, 3, 1, 9));
    };
    writeDay("2024-03-01.json", {moved("/home/u/.cache/npm", "npm/", 5'000), moved("/home/u/big.iso", "big.iso", 700),
                                 record("/home/u/.cache/pip", "permanent", utc(2024, 3, 1, 10), 40)});
    writeDay("2024-03-02.json", {
                                    // The moved folder and file, deleted when the Trash was emptied.
                                    record(trash + "npm", "permanent", utc(2024, 3, 2, 9), 5'100),
                                    record(trash + "big.iso", "permanent", utc(2024, 3, 2, 9), 700),
                                    // Something the file manager had put there: freed only now.
                                    record(trash + "photo.png", "permanent", utc(2024, 3, 2, 9), 300),
                                    // A place inside a moved folder.
                                    record(trash + "npm/_cacache", "permanent", utc(2024, 3, 2, 9), 80),
                                    // A neighbour whose name merely begins like a moved one.
                                    record(trash + "npm-old", "permanent", utc(2024, 3, 2, 9), 20),
                                    // A call is never a Trash location's deletion.
                                    record(trash + "big.iso", "call", utc(2024, 3, 2, 9), 7),
                                });
    // Deleted before anything was moved to that location: it counts.
    writeDay("2024-02-28.json", {record(trash + "big.iso", "permanent", utc(2024, 2, 28, 9), 900)});

    const auto totals = log.totals(utc(2024, 3, 2, 12), istanbul);
    EXPECT_EQ(totals.bytes, 5'000 + 700 + 40 + 300 + 20 + 7 + 900);
    EXPECT_EQ(totals.itemCount, 7);
    EXPECT_EQ(totals.bytesThisMonth, 5'000 + 700 + 40 + 300 + 20 + 7);
    EXPECT_EQ(totals.firstRemoval, utc(2024, 2, 28, 9));
    EXPECT_EQ(log.history(RemovalLog::allDays).size(), 3u) << "every record stays in the history";
}

TEST(RemovalDay, RecoverableAsksTheDiskEachTime) {
    TemporaryFolder trash;
    auto file = trash.write("files/Report.pdf", "x");
    auto folder = trash.folder("files/Project");
    std::filesystem::create_symlink(trash / "files/missing", trash / "files/dangling");
    auto when = utc(2024, 3, 1, 9);
    auto inTrash = [&](const char* name, std::filesystem::path location) {
        return RemovalRecord(name, 1, 1, 0, 0, EvidenceLevel::certain, "trash", std::move(location), when);
    };
    RemovalDay day(utc(2024, 3, 1), {
                                        inTrash("/home/u/Report.pdf", file),
                                        record("/home/u/deleted", "permanent", when),
                                        inTrash("/home/u/Project", folder.string() + "/"),
                                        inTrash("/home/u/link", trash / "files/dangling"),
                                    });
    auto recoverable = day.recoverable();
    ASSERT_EQ(recoverable.size(), 2u);
    EXPECT_EQ(recoverable[0].path, "/home/u/Report.pdf");
    EXPECT_EQ(recoverable[1].path, "/home/u/Project");

    std::filesystem::remove(file);
    std::filesystem::remove(folder);
    EXPECT_TRUE(day.recoverable().empty());
    EXPECT_EQ(day.records.size(), 4u);
}

TEST_F(HistoryFixture, ReadersSeeANewAppendAtOnce) {
    EXPECT_TRUE(log.history(90).empty());
    log.append(record("/new", "trash", utc(2024, 3, 1, 9)));
    EXPECT_EQ(log.history(90).size(), 1u);
    EXPECT_EQ(log.totals(istanbul).itemCount, 1); // now from the log's clock: 1 March
    EXPECT_EQ(log.totals(istanbul).bytesThisMonth, 100);
}
