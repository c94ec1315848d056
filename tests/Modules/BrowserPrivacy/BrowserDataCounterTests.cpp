#include "Modules/BrowserPrivacy/BrowserDataCounter.h"
#include "Modules/BrowserPrivacy/OtherPlatform/BinaryCookieFile.h"
#include "Modules/BrowserPrivacy/ReadOnlySQLite.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>
#include <sqlite3.h>

using namespace duruzivoza;
namespace fs = std::filesystem;

namespace {

// Runs SQL on a database this test owns; fails the test on an error.
void execute(const fs::path& file, const std::string& sql) {
    sqlite3* connection = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &connection), SQLITE_OK);
    char* message = nullptr;
    const int status = sqlite3_exec(connection, sql.c_str(), nullptr, nullptr, &message);
    std::string error = message ? message : "";
    sqlite3_free(message);
    sqlite3_close(connection);
    ASSERT_EQ(status, SQLITE_OK) << error;
}

// Every entry of a folder with its size, modification time and inode.
std::map<std::string, std::tuple<off_t, std::int64_t, ino_t>> listing(const fs::path& folder) {
    std::map<std::string, std::tuple<off_t, std::int64_t, ino_t>> entries;
    for (const auto& entry : fs::directory_iterator(folder)) {
        struct stat facts {};
        ::lstat(entry.path().c_str(), &facts);
        entries[entry.path().filename().string()] = {
            facts.st_size, static_cast<std::int64_t>(facts.st_mtim.tv_sec) * 1000000000 + facts.st_mtim.tv_nsec,
            facts.st_ino};
    }
    return entries;
}

std::string bytes(std::initializer_list<int> values) {
    std::string text;
    for (int value : values) {
        text.push_back(static_cast<char>(value));
    }
    return text;
}

} // namespace

TEST(ReadOnlySQLite, PlainIdentifiers) {
    for (const char* name : {"logins", "cookies", "moz_cookies", "çerezler", "テーブル", "t2", "_", "٣"}) {
        EXPECT_TRUE(ReadOnlySQLite::isPlainIdentifier(name)) << name;
    }
    for (const char* name : {"", "a b", "a-b", "a.b", "a\"b", "a;b", "a'b", "\xff\xfe", "a\u00A0"}) {
        EXPECT_FALSE(ReadOnlySQLite::isPlainIdentifier(name)) << name;
    }
}

TEST(ReadOnlySQLite, CountsRowsOfRealFilesWithoutCreatingAnything) {
    test::TemporaryFolder folder;
    // A path holding every character that means something in a URI.
    const auto odd = folder.folder("a%20b?c=1#d e&f") / "Login Data";
    execute(odd, "CREATE TABLE logins(id INTEGER); CREATE TABLE empty(id INTEGER);"
                 "INSERT INTO logins VALUES (1),(2),(3);");
    EXPECT_EQ(ReadOnlySQLite::rowCount("logins", odd), 3);
    EXPECT_EQ(ReadOnlySQLite::rowCount("empty", odd), 0);
    EXPECT_EQ(ReadOnlySQLite::rowCount("missing", odd), std::nullopt);
    // Not a plain name: nothing is opened, so no injection reaches SQL.
    EXPECT_EQ(ReadOnlySQLite::rowCount("logins\" UNION SELECT 5 --", odd), std::nullopt);
    EXPECT_EQ(BrowserDataCounter().rowCount("logins", odd), 3);

    const auto missing = folder.path() / "nothing" / "Cookies";
    fs::create_directories(missing.parent_path());
    EXPECT_EQ(ReadOnlySQLite::rowCount("cookies", missing), std::nullopt);
    EXPECT_FALSE(fs::exists(missing));
    EXPECT_TRUE(fs::is_empty(missing.parent_path()));

    const auto garbage = folder.write("garbage.sqlite", "this is no database at all, just text");
    EXPECT_EQ(ReadOnlySQLite::rowCount("cookies", garbage), std::nullopt);

    // A stop already requested gives up.
    std::stop_source stop;
    stop.request_stop();
    execute(folder.path() / "big.sqlite",
            "CREATE TABLE t(x); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<20000) "
            "INSERT INTO t SELECT i FROM n;");
    EXPECT_EQ(ReadOnlySQLite::rowCount("t", folder.path() / "big.sqlite"), 20000);
    EXPECT_EQ(ReadOnlySQLite::rowCount("t", folder.path() / "big.sqlite", stop.get_token()), std::nullopt);
    // So does a count out of time.
    EXPECT_EQ(ReadOnlySQLite::rowCount("t", folder.path() / "big.sqlite", {}, std::chrono::milliseconds(0)),
              std::nullopt);
}

TEST(ReadOnlySQLite, AWriterHoldingATransactionNeverWaitsAndSeesNothingChange) {
    for (const char* mode : {"DELETE", "WAL"}) {
        SCOPED_TRACE(mode);
        test::TemporaryFolder folder;
        const auto file = folder.path() / "Cookies";
        execute(file, std::string("PRAGMA journal_mode=") + mode +
                          "; CREATE TABLE cookies(v); INSERT INTO cookies VALUES (1),(2),(3);");

        int ready[2];
        int proceed[2];
        ASSERT_EQ(::pipe(ready), 0);
        ASSERT_EQ(::pipe(proceed), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            sqlite3* connection = nullptr;
            if (sqlite3_open(file.c_str(), &connection) != SQLITE_OK ||
                sqlite3_exec(connection, "BEGIN EXCLUSIVE; INSERT INTO cookies VALUES (4);", nullptr, nullptr,
                             nullptr) != SQLITE_OK) {
                ::_exit(2);
            }
            char byte = 1;
            if (::write(ready[1], &byte, 1) != 1 || ::read(proceed[0], &byte, 1) != 1) {
                ::_exit(3);
            }
            const int committed = sqlite3_exec(connection, "COMMIT;", nullptr, nullptr, nullptr);
            sqlite3_close(connection);
            ::_exit(committed == SQLITE_OK ? 0 : 4);
        }
        ::close(ready[1]);
        ::close(proceed[0]);
        char byte = 0;
        ASSERT_EQ(::read(ready[0], &byte, 1), 1);

        const auto before = listing(folder.path());
        const auto counted = ReadOnlySQLite::rowCount("cookies", file);
        // A count of what was committed, or none; never a wait for the writer.
        EXPECT_TRUE(!counted || *counted == 3) << *counted;
        EXPECT_EQ(listing(folder.path()), before);

        ASSERT_EQ(::write(proceed[1], &byte, 1), 1);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
        ::close(ready[0]);
        ::close(proceed[1]);
        if (std::string(mode) == "DELETE") {
            EXPECT_EQ(ReadOnlySQLite::rowCount("cookies", file), 4);
        }
    }
}

TEST(BinaryCookieFile, CountsPagesExactlyAsLaidOut) {
    const std::string magic = "cook";
    const std::string page5 = bytes({0, 0, 1, 0, 5, 0, 0, 0});
    const std::string page3 = bytes({0, 0, 1, 0, 3, 0, 0, 0, 9, 9});
    const std::string page4 = bytes({0, 0, 1, 0, 4, 0, 0, 0});
    struct Case {
        const char* what;
        std::string data;
        std::optional<std::int64_t> count;
    };
    const Case cases[] = {
        {"no pages", magic + bytes({0, 0, 0, 0}), 0},
        {"shorter than 8 bytes", magic + bytes({0, 0, 0}), std::nullopt},
        {"wrong magic", "cooK" + bytes({0, 0, 0, 0}), std::nullopt},
        {"page table missing", magic + bytes({0, 0, 0, 1}), std::nullopt},
        {"one page, little-endian count", magic + bytes({0, 0, 0, 1, 0, 0, 0, 8}) + page5, 5},
        {"page header in the wrong order", magic + bytes({0, 0, 0, 1, 0, 0, 0, 8}) + bytes({0, 1, 0, 0, 5, 0, 0, 0}),
         std::nullopt},
        {"two pages", magic + bytes({0, 0, 0, 2, 0, 0, 0, 10, 0, 0, 0, 8}) + page3 + page4, 7},
        {"second page runs past the end", magic + bytes({0, 0, 0, 2, 0, 0, 0, 10, 0, 0, 0, 9}) + page3 + page4,
         std::nullopt},
        {"page smaller than its header", magic + bytes({0, 0, 0, 1, 0, 0, 0, 7}) + page5, std::nullopt},
        {"trailing bytes ignored", magic + bytes({0, 0, 0, 1, 0, 0, 0, 8}) + page5 + "trailer", 5},
        {"2^32-1 pages in 12 bytes", magic + bytes({0xff, 0xff, 0xff, 0xff, 0, 0, 0, 8}), std::nullopt},
        {"page size near 2^32", magic + bytes({0, 0, 0, 1, 0xff, 0xff, 0xff, 0xff}) + page5, std::nullopt},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(BinaryCookieFile::cookieCount(testCase.data), testCase.count) << testCase.what;
    }
}

TEST(BinaryCookieFile, TheCounterReadsTheFileAndRefusesWhatItCannotRead) {
    test::TemporaryFolder folder;
    const auto file =
        folder.write("Cookies.binarycookies", "cook" + bytes({0, 0, 0, 1, 0, 0, 0, 8, 0, 0, 1, 0, 2, 0, 0, 0}));
    EXPECT_EQ(BinaryCookieFile::cookieCountOf(file), 2);
    EXPECT_EQ(BinaryCookieFile::cookieCountOf(folder.path() / "missing"), std::nullopt);
    EXPECT_EQ(BinaryCookieFile::cookieCountOf(folder.path()), std::nullopt);
    // A FIFO never blocks the read.
    const auto fifo = folder.path() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(BinaryCookieFile::cookieCountOf(fifo), std::nullopt);
    // Larger than 16 MiB: not read at all.
    const auto large = folder.path() / "large";
    {
        std::ofstream out(large, std::ios::binary);
        out << "cook" << bytes({0, 0, 0, 0});
    }
    fs::resize_file(large, BinaryCookieFile::maximumBytes + 1);
    EXPECT_EQ(BinaryCookieFile::cookieCountOf(large), std::nullopt);
    fs::resize_file(large, BinaryCookieFile::maximumBytes);
    EXPECT_EQ(BinaryCookieFile::cookieCountOf(large), 0);
}
