#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace duruzivoza::SQLiteURI {

// How another program's SQLite file is named when it is opened read-only
// (with SQLITE_OPEN_URI): whatever its path holds, the path cannot add a
// query parameter, a fragment or an escape of its own.

// Every byte other than the unreserved characters (ASCII letters, digits,
// "-", ".", "_", "~") and "/" as "%" and two upper-case hexadecimal digits.
std::string percentEncodedPath(std::string_view path);

// "file:" + the encoded path + "?immutable=1": the file is read as it is,
// without taking or waiting for a lock, and never changed. An absolute path
// is written after an empty authority ("file:///…"), so a path beginning
// with "//" is not read as a host name.
std::string immutable(const std::filesystem::path& file);

} // namespace duruzivoza::SQLiteURI
