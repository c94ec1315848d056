/*
 * Builds a SQLite URI in which the path is encoded before the query is appended, so a "?" in a
 * file name becomes "%3F".
 */
#include "Support/SQLiteURI.h"

#include "Support/PercentEncoding.h"

namespace duruzivoza::SQLiteURI {
std::string percentEncodedPath(std::string_view path) { return percentEncoded(path, "/"); }

std::string immutable(const std::filesystem::path& file) {
    const std::string& path = file.native();
    std::string uri = path.starts_with('/') ? "file://" : "file:";
    uri += percentEncodedPath(path);
    uri += "?immutable=1";
    return uri;
}

} // namespace duruzivoza::SQLiteURI
