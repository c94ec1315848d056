#include "Modules/BrowserPrivacy/BrowserDataCounter.h"

#include "Modules/BrowserPrivacy/OtherPlatform/BinaryCookieFile.h"
#include "Modules/BrowserPrivacy/ReadOnlySQLite.h"
#include "Platform/RegularFile.h"

namespace duruzivoza {

std::optional<std::int64_t> BrowserDataCounter::rowCount(std::string_view table,
                                                         const std::filesystem::path& file) const {
    return ReadOnlySQLite::rowCount(table, file, stop_);
}

std::optional<std::int64_t> BrowserDataCounter::binaryCookieCount(const std::filesystem::path& file) const {
    RegularFile::ReadOptions options;
    options.maxBytes = BinaryCookieFile::maximumBytes;
    auto bytes = RegularFile::read(file, options);
    if (!bytes) {
        return std::nullopt;
    }
    return BinaryCookieFile::cookieCount(*bytes);
}

} // namespace duruzivoza
