#include "Live/Live.h"
#include "Platform/UserFolders.h"
#include "Removal/RemovalDayFile.h"
#include "Removal/RemovalLog.h"
#include "Removal/RemovalLogError.h"
#include "RemovalLogTestSupport.h"
#include "TestSupport/ExpectThrows.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TemporaryFolder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <thread>

using namespace duruzivoza;
using namespace duruzivoza::test;

namespace {

ino_t inodeOf(const std::filesystem::path& path) {
    struct stat facts {};
    EXPECT_EQ(::lstat(path.c_str(), &facts), 0) << path;
    return facts.st_ino;
}

// Records of 1 March (Istanbul), each a little different.
std::vector<RemovalRecord> marchFirstRecords(int count) {
    std::vector<RemovalRecord> records;
    for (int index = 0; index < count; ++index) {
        if (index % 2 == 0) {
            records.push_back(deletedRecord("/home/u/old " + std::to_string(index), utc(2024, 3, 1, 9, index), 4096));
        } else {
            records.push_back(RemovalRecord(
                "/home/u/cache ]} " + std::to_string(index), 10, 8192, 1, 2, EvidenceLevel::certain, "trash",
                std::filesystem::path("/home/u/.local/share/Trash/files/cache " + std::to_string(index) + "/"),
                utc(2024, 3, 1, 9, index)));
        }
    }
    return records;
}

struct LogFixture : ::testing::Test {
    TemporaryFolder folder;
    std::filesystem::path directory = folder / "support/com.zelbrantovik.deruzev/removals";
    std::filesystem::path dayFile = directory / "2024-03-01.json";
    RemovalLog log{directory, formatterIn("Europe/Istanbul"), [] { return utc(2024, 3, 10, 12); }};

    // Replaces the day file's bytes as another program would: in place, the
    // same file.
    void overwriteDayFile(std::string_view bytes) const {
        folder.write("support/com.zelbrantovik.deruzev/removals/2024-03-01.json", bytes);
    }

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
    EXPECT_EQ(Live::removalLog()->directory(), UserFolders::dataHome() / "com.zelbrantovik.deruzev" / "removals");
    EXPECT_EQ(Live::removalLog().get(), Live::removalLog().get());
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
    auto old = RemovalRecord("/old", 1, 2, 0, 0, EvidenceLevel::strong, "permanent", std::nullopt, utc(2024, 3, 1, 7));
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
    expectThrows<RemovalLogError>([&] { log.append(deletedRecord("/x", utc(2024, 3, 1, 9))); },
                                  [&](const RemovalLogError& error) {
                                      EXPECT_EQ(error.kind(), RemovalLogError::Kind::read);
                                      EXPECT_EQ(error.errnoValue(), EISDIR);
                                      EXPECT_EQ(error.path(), directory / "2024-03-01.json");
                                      EXPECT_FALSE(error.description().empty());
                                  });
    EXPECT_EQ(dayFiles(), std::vector<std::string>{"2024-03-01.json"});
    EXPECT_TRUE(std::filesystem::is_empty(directory / "2024-03-01.json"));
    EXPECT_THROW(log.records(utc(2024, 3, 1)), RemovalLogError);
}

TEST_F(LogFixture, AFolderThatCannotBeCreatedIsAnError) {
    folder.write("support/com.zelbrantovik.deruzev", "a file where a folder belongs");
    expectThrows<RemovalLogError>(
        [&] { log.append(deletedRecord("/x", utc(2024, 3, 1, 9))); },
        [&](const RemovalLogError& error) { EXPECT_EQ(error.kind(), RemovalLogError::Kind::createFolder); });
    EXPECT_EQ(readBytes(folder / "support/com.zelbrantovik.deruzev"), "a file where a folder belongs");
}

TEST_F(LogFixture, ReadingAMissingDayOrFolderGivesNoRecords) {
    EXPECT_TRUE(log.records(utc(2024, 3, 1)).empty());
    log.append(deletedRecord("/x", utc(2024, 3, 1, 9)));
    EXPECT_TRUE(log.records(utc(2024, 3, 5)).empty());
}

TEST_F(LogFixture, ADayNameBeyondTheRepresentableRangeIsIgnoredWithOneLine) {
    log.append(deletedRecord("/x", utc(2024, 3, 1, 9)));
    folder.write("support/com.zelbrantovik.deruzev/removals/9999-12-31.json", "[]");
    LogCapture capture;
    auto history = log.history(RemovalLog::allDays);
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].date, utc(2024, 2, 29, 21));
    std::size_t lines = 0;
    for (const auto& entry : capture.entries()) {
        lines += entry.message.find("9999-12-31.json") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(lines, 1u);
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

TEST_F(LogFixture, LaterAppendsExtendTheDayFileInPlace) {
    auto records = marchFirstRecords(3);
    log.append(records[0]);
    auto inode = inodeOf(dayFile);
    log.append(records[1]);
    log.append(records[2]);
    // The same file, never rewritten; the bytes those of one plain encoding.
    EXPECT_EQ(inodeOf(dayFile), inode);
    EXPECT_EQ(readBytes(dayFile), RemovalDayFile::encode(records));
    EXPECT_EQ(dayFiles(), std::vector<std::string>{"2024-03-01.json"});
    EXPECT_EQ(log.records(utc(2024, 3, 1)), records);
}

TEST_F(LogFixture, AnAppendCutAtAnyByteKeepsEveryEarlierRecord) {
    auto records = marchFirstRecords(4);
    std::vector<RemovalRecord> three(records.begin(), records.begin() + 3);
    for (const auto& record : three) {
        log.append(record);
    }
    auto threeBytes = readBytes(dayFile);
    log.append(records[3]);
    auto fourBytes = readBytes(dayFile);
    ASSERT_EQ(fourBytes, RemovalDayFile::encode(records));
    LogCapture capture;

    // The fourth append wrote over the old closing bytes ("\n]") from here.
    auto start = threeBytes.size() - RemovalDayFile::closing.size();
    ASSERT_EQ(fourBytes.substr(0, start), threeBytes.substr(0, start));
    // A crash can leave the file ending after any byte of it but the last.
    // (It never ends before its first byte: the append does not shorten the
    // file, and such a cut is the third append's own, before its last two
    // bytes.)
    for (auto length = start + 1; length < fourBytes.size(); ++length) {
        overwriteDayFile(std::string_view(fourBytes).substr(0, length));
        ASSERT_EQ(log.records(utc(2024, 3, 1)), three) << length;
        // The next append drops the unfinished one: the file is as after four plain appends.
        log.append(records[3]);
        ASSERT_EQ(readBytes(dayFile), fourBytes) << length;
    }
    // The replaced closing bytes may not have reached the disk while later
    // ones did.
    for (auto length = threeBytes.size(); length <= fourBytes.size(); ++length) {
        overwriteDayFile(threeBytes + fourBytes.substr(threeBytes.size(), length - threeBytes.size()));
        ASSERT_EQ(log.records(utc(2024, 3, 1)), three) << length;
    }
    auto history = log.history(RemovalLog::allDays);
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].records, three);
    log.append(records[3]);
    EXPECT_EQ(readBytes(dayFile), fourBytes);

    // Nothing was ever set aside.
    EXPECT_EQ(dayFiles(), std::vector<std::string>{"2024-03-01.json"});
    for (const auto& entry : capture.entries()) {
        EXPECT_NE(entry.level, LogLevel::error) << entry.message;
    }
}

TEST_F(LogFixture, ADayFileChangedByAnotherWriterIsDecodedAndRewrittenWhole) {
    auto outside = folder / "elsewhere/second-name.json";
    struct Case {
        const char* name;
        // Changes the day file; answers the records it holds afterwards.
        std::function<std::vector<RemovalRecord>(const std::vector<RemovalRecord>&)> change;
    };
    auto byHand = deletedRecord("/by/hand", utc(2024, 3, 1, 11));
    const Case cases[] = {
        {"a record added by hand the way the log adds one",
         [&](const std::vector<RemovalRecord>& records) {
             auto bytes = readBytes(dayFile);
             int file = ::open(dayFile.c_str(), O_WRONLY | O_CLOEXEC);
             auto appendix = RemovalDayFile::appendix(byHand);
             EXPECT_EQ(::pwrite(file, appendix.data(), appendix.size(), static_cast<off_t>(bytes.size() - 2)),
                       static_cast<ssize_t>(appendix.size()));
             ::close(file);
             auto changed = records;
             changed.push_back(byHand);
             return changed;
         }},
        {"a record added by hand, file written anew",
         [&](const std::vector<RemovalRecord>& records) {
             auto changed = records;
             changed.insert(changed.begin(), byHand);
             overwriteDayFile(RemovalDayFile::encode(changed));
             return changed;
         }},
        {"reformatted",
         [&](const std::vector<RemovalRecord>& records) {
             auto bytes = RemovalDayFile::encode(records);
             std::string reformatted;
             for (char character : bytes) {
                 reformatted += character;
                 if (character == '\n') {
                     reformatted += "  ";
                 }
             }
             overwriteDayFile(reformatted);
             return records;
         }},
        {"a second name elsewhere",
         [&](const std::vector<RemovalRecord>& records) {
             std::filesystem::create_directories(outside.parent_path());
             std::filesystem::create_hard_link(dayFile, outside);
             return records;
         }},
    };
    for (const auto& c : cases) {
        std::filesystem::remove_all(directory);
        std::filesystem::remove_all(outside.parent_path());
        auto records = marchFirstRecords(2);
        log.append(records[0]);
        log.append(records[1]);
        auto expected = c.change(records);
        auto outsideBefore = std::filesystem::exists(outside) ? readBytes(outside) : std::string();
        auto next = deletedRecord("/next", utc(2024, 3, 1, 12));
        log.append(next);
        expected.push_back(next);
        EXPECT_EQ(log.records(utc(2024, 3, 1)), expected) << c.name;
        EXPECT_EQ(readBytes(dayFile), RemovalDayFile::encode(expected)) << c.name;
        EXPECT_EQ(dayFiles(), std::vector<std::string>{"2024-03-01.json"}) << c.name;
        if (!outsideBefore.empty()) {
            // Nothing was written through the other name.
            EXPECT_EQ(readBytes(outside), outsideBefore) << c.name;
        }
    }
}

TEST_F(LogFixture, ALinkInPlaceOfTheDayFileIsSetAsideAndItsTargetNeverRead) {
    auto foreign = deletedRecord("/not/ours", utc(2024, 3, 1, 8));
    auto outside = folder.write("elsewhere/other.json", RemovalDayFile::encode({foreign}));
    auto outsideBytes = readBytes(outside);
    struct Case {
        const char* name;
        int appendsBefore;
    };
    // A link where no day file was yet, and one put in place of a day file
    // the log had just extended.
    for (const Case c : {Case{"new day", 0}, Case{"after two appends", 2}}) {
        std::filesystem::remove_all(directory);
        auto records = marchFirstRecords(2);
        for (int index = 0; index < c.appendsBefore; ++index) {
            log.append(records[static_cast<std::size_t>(index)]);
        }
        std::filesystem::create_directories(directory);
        std::filesystem::remove(dayFile);
        std::filesystem::create_symlink(outside, dayFile);

        // Readers do not follow it.
        expectThrows<RemovalLogError>([&] { log.records(utc(2024, 3, 1)); },
                                      [&](const RemovalLogError& error) {
                                          EXPECT_EQ(error.kind(), RemovalLogError::Kind::read) << c.name;
                                          EXPECT_EQ(error.errnoValue(), ELOOP) << c.name;
                                      });
        EXPECT_TRUE(log.history(RemovalLog::allDays).empty()) << c.name;

        LogCapture capture;
        auto record = deletedRecord("/x", utc(2024, 3, 1, 9));
        log.append(record);
        auto names = dayFiles();
        ASSERT_EQ(names.size(), 2u) << c.name;
        EXPECT_TRUE(names[0].starts_with("2024-03-01.corrupt-")) << names[0];
        // The link itself was moved aside; its target is untouched.
        EXPECT_TRUE(std::filesystem::is_symlink(directory / names[0])) << c.name;
        EXPECT_EQ(std::filesystem::read_symlink(directory / names[0]), outside) << c.name;
        EXPECT_EQ(readBytes(outside), outsideBytes) << c.name;
        EXPECT_FALSE(std::filesystem::is_symlink(dayFile)) << c.name;
        EXPECT_EQ(readBytes(dayFile), RemovalDayFile::encode({record})) << c.name;
        EXPECT_EQ(log.records(utc(2024, 3, 1)), std::vector<RemovalRecord>{record}) << c.name;
        auto entries = capture.entries();
        ASSERT_EQ(entries.size(), 1u) << c.name;
        EXPECT_EQ(entries[0].message, "removal log day file unreadable, kept aside at <private>");
    }
}

TEST_F(LogFixture, AnAppendThatCannotBeWrittenLeavesTheDayFileAsItWas) {
    auto records = marchFirstRecords(3);
    log.append(records[0]);
    log.append(records[1]);
    auto before = readBytes(dayFile);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The file may grow by a few bytes only: the append's write stops
        // partway with EFBIG.
        ::signal(SIGXFSZ, SIG_IGN);
        auto limitBytes = static_cast<rlim_t>(before.size() + 40);
        struct rlimit limit {
            limitBytes, limitBytes
        };
        int status = 1;
        if (::setrlimit(RLIMIT_FSIZE, &limit) == 0) {
            try {
                log.append(records[2]);
                status = 2;
            } catch (const RemovalLogError& error) {
                status = error.kind() == RemovalLogError::Kind::write && error.errnoValue() == EFBIG ? 0 : 3;
            } catch (...) {
                status = 4;
            }
        }
        ::_exit(status);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(readBytes(dayFile), before);
    log.append(records[2]);
    EXPECT_EQ(readBytes(dayFile), RemovalDayFile::encode(records));
}
