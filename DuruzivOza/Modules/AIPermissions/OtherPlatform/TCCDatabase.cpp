#include "Modules/AIPermissions/OtherPlatform/TCCDatabase.h"

#include "Platform/UserFolders.h"
#include "Support/Localization.h"
#include "Support/SQLiteURI.h"

#include <memory>
#include <sqlite3.h>

namespace duruzivoza::TCCDatabase {
namespace {

struct ConnectionCloser {
    void operator()(sqlite3* connection) const { sqlite3_close(connection); }
};
struct StatementFinalizer {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};

std::string textColumn(sqlite3_stmt* statement, int column, bool& isNull) {
    const unsigned char* text = sqlite3_column_text(statement, column);
    isNull = text == nullptr;
    if (isNull) {
        return {};
    }
    return std::string(reinterpret_cast<const char*>(text),
                       static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
}

} // namespace

std::string Failure::description() const { return L("permission.error.cannot_open"); }

std::filesystem::path userDatabaseURL() { return userDatabaseURL(UserFolders::home()); }

std::filesystem::path userDatabaseURL(const std::filesystem::path& home) {
    return home / "Library/Application Support/com.apple.TCC/TCC.db";
}

std::vector<TCCGrant> grants(const std::filesystem::path& file) {
    sqlite3* opened = nullptr;
    int status =
        sqlite3_open_v2(SQLiteURI::immutable(file).c_str(), &opened, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    std::unique_ptr<sqlite3, ConnectionCloser> connection(opened);
    if (status != SQLITE_OK) {
        throw Failure::cannotOpen();
    }
    sqlite3_stmt* prepared = nullptr;
    if (sqlite3_prepare_v2(connection.get(), "select service, client, client_type, auth_value from access", -1,
                           &prepared, nullptr) != SQLITE_OK) {
        sqlite3_finalize(prepared);
        throw Failure::cannotOpen();
    }
    std::unique_ptr<sqlite3_stmt, StatementFinalizer> statement(prepared);
    std::vector<TCCGrant> rows;
    while (sqlite3_step(statement.get()) == SQLITE_ROW) {
        bool serviceIsNull = false;
        bool clientIsNull = false;
        auto service = textColumn(statement.get(), 0, serviceIsNull);
        auto client = textColumn(statement.get(), 1, clientIsNull);
        if (serviceIsNull || clientIsNull) {
            continue;
        }
        rows.push_back(TCCGrant{std::move(service), std::move(client), sqlite3_column_int(statement.get(), 2) == 1,
                                sqlite3_column_int(statement.get(), 3)});
    }
    return rows;
}

} // namespace duruzivoza::TCCDatabase
