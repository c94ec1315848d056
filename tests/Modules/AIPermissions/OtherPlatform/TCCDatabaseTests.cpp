#include "Modules/AIPermissions/OtherPlatform/TCCDatabase.h"
#include "Support/SQLiteURI.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sqlite3.h>

using namespace duruzivoza;
namespace fs = std::filesystem;

namespace {

// A connection the test writes through (a plain path, not a URI).
class Database {
public:
    explicit Database(const fs::path& file) {
        EXPECT_EQ(sqlite3_open_v2(file.c_str(), &connection_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
                  SQLITE_OK);
    }
    ~Database() { sqlite3_close(connection_); }
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    void run(const std::string& sql) {
        char* message = nullptr;
        EXPECT_EQ(sqlite3_exec(connection_, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK)
            << sql << ": " << (message ? message : "");
        sqlite3_free(message);
    }

private:
    sqlite3* connection_ = nullptr;
};

const char* createAccess = "create table access (service text, client text, client_type integer, "
                           "auth_value integer, auth_reason integer)";

fs::path grantDatabase(const fs::path& file, const std::string& inserts) {
    Database database(file);
    database.run(createAccess);
    if (!inserts.empty()) {
        database.run(inserts);
    }
    return file;
}

bool throwsCannotOpen(const fs::path& file) {
    try {
        TCCDatabase::grants(file);
    } catch (const TCCDatabase::Failure& failure) {
        return failure.kind() == TCCDatabase::Failure::Case::cannotOpen;
    }
    return false;
}

} // namespace

TEST(TCCDatabase, ReadsEveryGrantRow) {
    test::TemporaryFolder folder;
    auto file = grantDatabase(folder / "TCC.db",
                              "insert into access values "
                              "('kTCCServiceCamera', 'com.anthropic.claude-code', 0, 2, 1),"
                              "('kTCCServiceSystemPolicyAllFiles', '/Users/u/.local/share/claude/claude', 1, 3, 1),"
                              "('kTCCServiceMicrophone', 'com.example.two', 2, 1, 1),"
                              "(NULL, 'com.example.null-service', 0, 2, 1),"
                              "('kTCCServicePhotos', NULL, 0, 2, 1),"
                              "('kTCCServiceCalendar', 'com.example.nulls', NULL, NULL, 1)");
    auto grants = TCCDatabase::grants(file);
    ASSERT_EQ(grants.size(), 4u);
    EXPECT_EQ(grants[0], (TCCGrant{"kTCCServiceCamera", "com.anthropic.claude-code", false, 2}));
    EXPECT_EQ(grants[1], (TCCGrant{"kTCCServiceSystemPolicyAllFiles", "/Users/u/.local/share/claude/claude", true, 3}));
    EXPECT_EQ(grants[2], (TCCGrant{"kTCCServiceMicrophone", "com.example.two", false, 1}));
    EXPECT_EQ(grants[3], (TCCGrant{"kTCCServiceCalendar", "com.example.nulls", false, 0}));
    EXPECT_TRUE(grants[1].isAllowed());
    EXPECT_FALSE(grants[1].isRefused());
    EXPECT_FALSE(grants[2].isAllowed());
    EXPECT_FALSE(grants[2].isRefused());
    EXPECT_TRUE(grants[3].isRefused());
}

TEST(TCCDatabase, EmptyMissingAndBrokenDatabases) {
    test::TemporaryFolder folder;
    EXPECT_TRUE(TCCDatabase::grants(grantDatabase(folder / "empty.db", "")).empty());
    {
        Database other(folder / "other.db");
        other.run("create table something (a text)");
    }
    EXPECT_TRUE(throwsCannotOpen(folder / "other.db"));
    EXPECT_TRUE(throwsCannotOpen(folder.write("text.db", "this is not a database, just some text of some length")));
    EXPECT_TRUE(throwsCannotOpen(folder / "missing.db"));
    EXPECT_TRUE(throwsCannotOpen(folder.folder("a-folder.db")));
    EXPECT_FALSE(TCCDatabase::Failure::cannotOpen().description().empty());
}

TEST(TCCDatabase, AReadDuringAnotherConnectionsWriteReturnsAtOnce) {
    test::TemporaryFolder folder;
    auto file = grantDatabase(folder / "TCC.db", "insert into access values ('kTCCServiceCamera', 'a', 0, 2, 1)");
    Database writer(file);
    writer.run("begin exclusive");
    writer.run("insert into access values ('kTCCServiceCamera', 'b', 0, 2, 1)");
    auto grants = TCCDatabase::grants(file);
    ASSERT_GE(grants.size(), 1u);
    EXPECT_EQ(grants[0].client, "a");
    writer.run("commit");
}

TEST(TCCDatabase, TheHomePathNeverChangesWhatIsOpened) {
    test::TemporaryFolder folder;
    auto home = folder.folder("we?ird#ho%6De");
    auto file = TCCDatabase::userDatabaseURL(home);
    EXPECT_EQ(file, home / "Library/Application Support/com.apple.TCC/TCC.db");
    fs::create_directories(file.parent_path());
    grantDatabase(file, "insert into access values ('kTCCServiceCamera', 'com.openai.chat', 0, 2, 1)");
    auto grants = TCCDatabase::grants(file);
    ASSERT_EQ(grants.size(), 1u);
    EXPECT_EQ(grants[0].client, "com.openai.chat");
}

TEST(SQLiteURI, PercentEncodesEverythingButUnreservedAndSlash) {
    EXPECT_EQ(SQLiteURI::percentEncodedPath("/a-b_c.d~e/F9"), "/a-b_c.d~e/F9");
    EXPECT_EQ(SQLiteURI::percentEncodedPath("/x y?z#w%q"), "/x%20y%3Fz%23w%25q");
    EXPECT_EQ(SQLiteURI::percentEncodedPath("/\xC3\xA7"), "/%C3%A7");
    EXPECT_EQ(SQLiteURI::immutable("/Users/u/TCC.db"), "file:///Users/u/TCC.db?immutable=1");
    EXPECT_EQ(SQLiteURI::immutable("//host/share.db"), "file:////host/share.db?immutable=1");
}
