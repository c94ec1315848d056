#pragma once

#include <cstdint>
#include <string>

namespace duruzivoza::ByteCountText {

// A byte count for display in the file style: decimal units (1 KB = 1000
// bytes), in the current locale. Every size shown anywhere goes through here.
std::string file(std::int64_t bytes);

} // namespace duruzivoza::ByteCountText
