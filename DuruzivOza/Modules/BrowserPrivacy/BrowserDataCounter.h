#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string_view>

namespace duruzivoza {

// Counts entries of a browser's stores without changing or locking them. An
// absent count only means none is available.
class BrowserDataCounter {
public:
    // A counter whose SQLite counts give up when `stop` fires.
    explicit BrowserDataCounter(std::stop_token stop = {}) : stop_(std::move(stop)) {}

    // The rows of a table of a SQLite file (see ReadOnlySQLite::rowCount).
    std::optional<std::int64_t> rowCount(std::string_view table, const std::filesystem::path& file) const;

private:
    std::stop_token stop_;
};

} // namespace duruzivoza
