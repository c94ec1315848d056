#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>

namespace duruzivoza {

// Where the offering rules read an entry's dates (a symbolic link answers for
// itself). The files' own dates (ofFiles()) are the file's birth time and
// modification time, read like every other file of the layer; tests give
// their own, since a birth time cannot be set.
struct OfferingDates {
    using Reader = std::function<std::optional<std::chrono::system_clock::time_point>(const std::filesystem::path&)>;

    Reader creationDate;
    Reader modificationDate;

    static OfferingDates ofFiles();
};

} // namespace duruzivoza
