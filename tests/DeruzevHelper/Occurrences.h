#pragma once

#include <cstddef>
#include <string>

namespace deruzev::test {

// How many times `part` stands in `text` (a log's lines, say).
inline std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

} // namespace deruzev::test
