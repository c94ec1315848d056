#include "Modules/BrowserPrivacy/BrowserDataCounter.h"

#include "Modules/BrowserPrivacy/ReadOnlySQLite.h"

namespace duruzivoza {

std::optional<std::int64_t> BrowserDataCounter::rowCount(std::string_view table,
                                                         const std::filesystem::path& file) const {
    return ReadOnlySQLite::rowCount(table, file, stop_);
}

} // namespace duruzivoza
