#include "Modules/BrowserPrivacy/ReadOnlySQLite.h"

#include "Support/SQLiteURI.h"
#include "Support/ValidUtf8.h"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <memory>
#include <sqlite3.h>
#include <string>

namespace duruzivoza::ReadOnlySQLite {
namespace {

struct ConnectionCloser {
    void operator()(sqlite3* connection) const { sqlite3_close_v2(connection); }
};
struct StatementFinalizer {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};

struct Limits {
    std::stop_token stop;
    std::chrono::steady_clock::time_point deadline;
};

// Called by SQLite every few virtual machine steps: non-zero interrupts.
int giveUp(void* context) {
    const auto* limits = static_cast<const Limits*>(context);
    return limits->stop.stop_requested() || std::chrono::steady_clock::now() >= limits->deadline ? 1 : 0;
}

} // namespace

bool isPlainIdentifier(std::string_view name) {
    if (name.empty() || !isValidUtf8(name)) {
        return false;
    }
    const icu::UnicodeString text = icu::UnicodeString::fromUTF8(name);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> characters(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !characters) {
        return false;
    }
    characters->setText(text);
    std::int32_t start = characters->first();
    for (std::int32_t end = characters->next(); end != icu::BreakIterator::DONE;
         start = end, end = characters->next()) {
        const UChar32 first = text.char32At(start);
        const bool letter = u_hasBinaryProperty(first, UCHAR_ALPHABETIC);
        const bool number = u_getIntPropertyValue(first, UCHAR_NUMERIC_TYPE) != U_NT_NONE;
        const bool underscore = end - start == 1 && first == U'_';
        if (!letter && !number && !underscore) {
            return false;
        }
    }
    return true;
}

std::optional<std::int64_t> rowCount(std::string_view table, const std::filesystem::path& file, std::stop_token stop,
                                     std::chrono::milliseconds timeLimit) {
    if (!isPlainIdentifier(table) || stop.stop_requested()) {
        return std::nullopt;
    }
    // mode=ro together with the read-only flag: the file is never created.
    const std::string uri = SQLiteURI::immutable(file) + "&mode=ro";
    sqlite3* opened = nullptr;
    const int status = sqlite3_open_v2(uri.c_str(), &opened, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    std::unique_ptr<sqlite3, ConnectionCloser> connection(opened);
    if (status != SQLITE_OK || !connection) {
        return std::nullopt;
    }
    // Nothing the file's schema names (views, triggers, functions) runs with
    // this program's trust.
    sqlite3_db_config(connection.get(), SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    Limits limits{std::move(stop), std::chrono::steady_clock::now() + timeLimit};
    sqlite3_progress_handler(connection.get(), 8, giveUp, &limits);

    const std::string sql = "SELECT count(*) FROM \"" + std::string(table) + "\"";
    sqlite3_stmt* prepared = nullptr;
    if (sqlite3_prepare_v2(connection.get(), sql.c_str(), -1, &prepared, nullptr) != SQLITE_OK) {
        sqlite3_finalize(prepared);
        return std::nullopt;
    }
    std::unique_ptr<sqlite3_stmt, StatementFinalizer> statement(prepared);
    if (giveUp(&limits) != 0 || sqlite3_step(statement.get()) != SQLITE_ROW) {
        return std::nullopt;
    }
    return sqlite3_column_int64(statement.get(), 0);
}

} // namespace duruzivoza::ReadOnlySQLite
