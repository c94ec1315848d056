#include "Removal/RemovalLog.h"

#include "Platform/UserFolders.h"
#include "Removal/RemovalDayFile.h"
#include "Removal/RemovalLogError.h"
#include "RemovalLogTestSupport.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <thread>

using namespace duruzivoza;
using namespace duruzivoza::test;

namespace {

struct LogFixture : ::testing::Test {
    TemporaryFolder folder;
    std::filesystem::path directory = folder / "support/com.zelbrantovik.deruzev/removals";
    RemovalLog log{directory, formatterIn("Europe/Istanbul"), [] { return utc(2024, 3, 10, 12); }};

    std::vector<std::string> dayFiles() const {
        std::vector<std::string> names;
        for (auto& name : namesIn(directory)) {
            if (name != RemovalLog::lockFileName) {
                names.push_back(name);
            }
        }
        return names;
    }
};

} // namespace

TEST(RemovalLogDefault, LivesInTheUserDataFolderAndIsOneObject) {
    EXPECT_EQ(RemovalLog::default_()->directory(),
              UserFolders::dataHome() / "com.zelbrantovik.deruzev" / "removals");
    EXPECT_EQ(RemovalLog::default_().get(), RemovalLog::default_().get());
}

TEST_F(LogFixture, FirstAppendCreatesTheFoldersAndAOneElementFile) {
    auto record = RemovalRecord("/home/u/a b", 10, 4096, 0, 0, EvidenceLevel::certain, "trash",
                                std::filesystem::path("/home/u/.local/share/Trash/files/a b"),
                                utc(2024, 3, 1, 9, 30) + std::chrono::milliseconds(750));
    log.append(record);
    EXPECT_EQ(dayFiles(), std::vector<std::string>{"2024-03-01.json"});
    auto bytes = readBytes(directory / "2024-03-01.json");
    EXPECT_EQ(bytes, RemovalDayFile::encode({record}));
    EXPECT_NE(bytes.find(R"("timestamp" : "2024-03-01T09:30:00Z")"), std::string::npos);
    EXPECT_NE(bytes.find("Trash\\/files\\/a%20b\""), std::string::npos);
    EXPECT_NE(bytes.find(R"("path" : "\/home\/u\/a b")"), std::string::npos);
    EXPECT_EQ(log.records(utc(2024, 3, 1, 12)), std::vector<RemovalRecord>{record});
    EXPECT_EQ(log.records(utc(2024, 3, 1, 12))[0].timestamp, utc(2024, 3, 1, 9, 30));
}

TEST_F(LogFixture, ARecordWithoutTrashLocationHasNoTrashedURLMember) {
    log.append(deletedRecord("/home/u/x", utc(2024, 3, 1, 9)));
    EXPECT_EQ(readBytes(directory / "2024-03-01.json").find("trashedURL"), std::string::npos);
}

TEST_F(LogFixture, LocalMidnightSeparatesDayFiles) {
    // 23:59:59 and 00:00:00 in Istanbul: both on 1 March in UTC.
    auto late = deletedRecord("/late", utc(2024, 3, 1, 20, 59, 59));
    auto early = deletedRecord("/early", utc(2024, 3, 1, 21, 0, 0));
    log.append(late);
    log.append(early);
    EXPECT_EQ(dayFiles(), (std::vector<std::string>{"2024-03-01.json", "2024-03-02.json"}));
    EXPECT_EQ(log.records(utc(2024, 3, 1, 12)), std::vector<RemovalRecord>{late});
    EXPECT_EQ(log.records(utc(2024, 3, 2, 12)), std::vector<RemovalRecord>{early});
    EXPECT_NE(readBytes(directory / "2024-03-02.json").find("2024-03-01T21:00:00Z"), std::string::npos);
}

TEST_F(LogFixture, RecordsGoToTheirOwnDayWhateverTheOrder) {
    auto today = deletedRecord("/today", utc(2024, 3, 10, 8));
    auto earlier = deletedRecord("/earlier", utc(2024, 3, 2, 8));
    auto alsoToday = deletedRecord("/also-today", utc(2024, 3, 10, 9));
    log.append(today);
    log.append(earlier);
    log.append(alsoToday);
    EXPECT_EQ(log.records(utc(2024, 3, 2)), std::vector<RemovalRecord>{earlier});
    EXPECT_EQ(log.records(utc(2024, 3, 10)), (std::vector<RemovalRecord>{today, alsoToday}));
    EXPECT_EQ(readBytes(directory / "2024-03-10.json"), RemovalDayFile::encode({today, alsoToday}));
}

TEST_F(LogFixture, AnEmptyArrayAcceptsTheNextRecord) {
    folder.write("support/com.zelbrantovik.deruzev/removals/2024-03-01.json", "[]");
    auto record = deletedRecord("/x", utc(2024, 3, 1, 9));
    log.append(record);
    EXPECT_EQ(dayFiles(), std::vector<std::string>{"2024-03-01.json"});
    EXPECT_EQ(log.records(utc(2024, 3, 1, 9)), std::vector<RemovalRecord>{record});
}

TEST_F(LogFixture, AFileWrittenByAnotherWriterIsRewrittenInTheLogsLayout) {
    folder.write("support/com.zelbrantovik.deruzev/removals/2024-03-01.json",
                 R"([{"path":"/old","logicalBytes":1,"allocatedBytes":2,"evidence":2,"method":"permanent",)"
                 R"("timestamp":"2024-03-01T10:00:00+03:00","extra":true}])");
    auto record = deletedRecord("/new", utc(2024, 3, 1, 9));
    log.append(record);
    auto old = RemovalRecord("/old", 1, 2, 0, 0, EvidenceLevel::strong, "permanent", std::nullopt,
                             utc(2024, 3, 1, 7));
    EXPECT_EQ(readBytes(directory / "2024-03-01.json"), RemovalDayFile::encode({old, record}));
}

TEST_F(LogFixture, AChangeMadeToTheDayFileBetweenAppendsIsKept) {
    auto first = deletedRecord("/first", utc(2024, 3, 1, 9));
    log.append(first);
    // Rewritten in place by someone else, to the same size, at once.
    auto edited = deletedRecord("/other", utc(2024, 3, 1, 9, 5));
    folder.write("support/com.zelbrantovik.deruzev/removals/2024-03-01.json", RemovalDayFile::encode({edited}));
    auto next = deletedRecord("/next", utc(2024, 3, 1, 10));
    log.append(next);
    EXPECT_EQ(log.records(utc(2024, 3, 1)), (std::vector<RemovalRecord>{edited, next}));
}

TEST_F(LogFixture, UndecodableDayFilesAreSetAsideNotDeleted) {
    const std::string contents[] = {
        "",
        R"([{"path":"/p","logicalBytes":1,"allocatedBytes":2,"evidence":4,"method":"trash","timestamp":"2024-03-01T00:00:00Z"}])",
    };
    for (const auto& old : contents) {
        std::filesystem::remove_all(directory);
        folder.write("support/com.zelbrantovik.deruzev/removals/2024-03-01.json", old);
        LogCapture capture;
        auto record = deletedRecord("/x", utc(2024, 3, 1, 9));
        log.append(record);

        auto names = dayFiles();
        ASSERT_EQ(names.size(), 2u) << old;
        EXPECT_EQ(names[0], "2024-03-01.corrupt-" + names[0].substr(19, 36) + ".json");
        auto uuid = names[0].substr(19, 36);
        EXPECT_EQ(uuid.size(), 36u);
        EXPECT_EQ(uuid.find_first_not_of("0123456789ABCDEF-"), std::string::npos) << uuid;
        EXPECT_EQ(uuid[8], '-');
        EXPECT_EQ(uuid[23], '-');
        EXPECT_EQ(names[1], "2024-03-01.json");
        EXPECT_EQ(readBytes(directory / names[0]), old);
        EXPECT_EQ(log.records(utc(2024, 3, 1, 9)), std::vector<RemovalRecord>{record});

        auto entries = capture.entries();
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].level, LogLevel::error);
        EXPECT_EQ(entries[0].category, "removal");
        EXPECT_EQ(entries[0].message, "removal log day file unreadable, kept aside at <private>");

        // The records it held are gone from history and totals; only the new one counts.
        auto history = log.history(RemovalLog::allDays);
        ASSERT_EQ(history.size(), 1u);
        EXPECT_EQ(history[0].records, std::vector<RemovalRecord>{record});
    }
}

TEST_F(LogFixture, AFolderInPlaceOfTheDayFileIsAnErrorAndChangesNothing) {
    folder.folder("support/com.zelbrantovik.deruzev/removals/2024-03-01.json");
    try {
        log.append(deletedRecord("/x", utc(2024, 3, 1, 9)));
        FAIL() << "append succeeded";
    } catch (const RemovalLogError& error) {
        EXPECT_EQ(error.kind(), RemovalLogError::Kind::read);
        EXPECT_EQ(error.errnoValue(), EISDIR);
        EXPECT_EQ(error.path(), directory / "2024-03-01.json");
        EXPECT_FALSE(error.description().empty());
    }
    EXPECT_EQ(dayFiles(), std::vector<std::string>{"2024-03-01.json"});
    EXPECT_TRUE(std::filesystem::is_empty(directory / "2024-03-01.json"));
    EXPECT_THROW(log.records(utc(2024, 3, 1)), RemovalLogError);
}

TEST_F(LogFixture, AFolderThatCannotBeCreatedIsAnError) {
    folder.write("support/com.zelbrantovik.deruzev", "a file where a folder belongs");
    try {
        log.append(deletedRecord("/x", utc(2024, 3, 1, 9)));
        FAIL() << "append succeeded";
    } catch (const RemovalLogError& error) {
        EXPECT_EQ(error.kind(), RemovalLogError::Kind::createFolder);
    }
    EXPECT_EQ(readBytes(folder / "support/com.zelbrantovik.deruzev"), "a file where a folder belongs");
}

TEST_F(LogFixture, ReadingAMissingDayOrFolderGivesNoRecords) {
    EXPECT_TRUE(log.records(utc(2024, 3, 1)).empty());
    log.append(deletedRecord("/x", utc(2024, 3, 1, 9)));
    EXPECT_TRUE(log.records(utc(2024, 3, 5)).empty());
}

TEST_F(LogFixture, AppendsFromTwoThreadsBothLand) {
    constexpr int perThread = 40;
    auto appendMany = [&](const std::string& prefix) {
        for (int index = 0; index < perThread; ++index) {
            log.append(deletedRecord(prefix + std::to_string(index), utc(2024, 3, 1, 9)));
        }
    };
    std::thread first(appendMany, "/first/");
    std::thread second(appendMany, "/second/");
    first.join();
    second.join();
    auto records = log.records(utc(2024, 3, 1));
    ASSERT_EQ(records.size(), 2u * perThread);
    // Each thread's records appear in the order that thread appended them.
    for (const std::string prefix : {"/first/", "/second/"}) {
        int next = 0;
        for (const auto& record : records) {
            if (record.path.starts_with(prefix)) {
                EXPECT_EQ(record.path, prefix + std::to_string(next));
                ++next;
            }
        }
        EXPECT_EQ(next, perThread);
    }
}

TEST_F(LogFixture, AppendsFromTwoProcessesBothLand) {
    constexpr int perProcess = 40;
    std::filesystem::create_directories(directory);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int status = 0;
        try {
            // A second running copy of the program: its own log object over the same folder.
            RemovalLog other(directory, formatterIn("Europe/Istanbul"), [] { return utc(2024, 3, 10); });
            for (int index = 0; index < perProcess; ++index) {
                other.append(deletedRecord("/child/" + std::to_string(index), utc(2024, 3, 1, 9)));
            }
        } catch (...) {
            status = 1;
        }
        ::_exit(status);
    }
    for (int index = 0; index < perProcess; ++index) {
        log.append(deletedRecord("/parent/" + std::to_string(index), utc(2024, 3, 1, 9)));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    auto records = log.records(utc(2024, 3, 1));
    EXPECT_EQ(records.size(), 2u * perProcess);
    EXPECT_EQ(dayFiles(), std::vector<std::string>{"2024-03-01.json"});
}
