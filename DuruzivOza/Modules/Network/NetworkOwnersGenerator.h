#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace duruzivoza {

// Builds the address-owner table file from two CSV files of inclusive ranges
// ("first address,last address,AS number,organisation"; quoted fields as in
// RFC 4180): sorted starts, a gap record after a range the next one does not
// follow, neighbouring ranges of one registration merged, registrations stored
// once as "AS<number> <organisation>" ("AS<number>" when unnamed), and the
// whole compressed as raw DEFLATE at level 9.
namespace NetworkOwnersGenerator {

class InputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Counts {
    std::size_t v4Ranges = 0;
    std::size_t v6Ranges = 0;
    std::size_t registrations = 0;
};

// The inflated table. Throws InputError naming the first line that does not read.
std::string buildTable(std::string_view ipv4Csv, std::string_view ipv6Csv, Counts* counts = nullptr);

// Raw DEFLATE (no zlib or gzip wrapper) at level 9.
std::string deflateRaw(std::string_view bytes);

} // namespace NetworkOwnersGenerator
} // namespace duruzivoza
