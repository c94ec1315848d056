#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>

namespace duruzivoza {

// SHA-256 of a text (through OpenSSL's EVP interface).
std::array<std::uint8_t, 32> sha256(std::string_view bytes);

// Row ids of one scan. A row's id is usually a slug of its place, and two
// places can slug alike ("a b.dmg" and "a-b.dmg"): the later one then gets
// "." and the first 8 hex digits of the SHA-256 of its canonical path, which
// is stable from scan to scan whatever order the places are met in.
class UniqueRowIDs {
public:
    // `id` itself when no earlier row of this scan took it, else the id with
    // its path's suffix. The same place claimed twice gets the same suffixed
    // id both later times: callers that drop repeated places compare ids.
    std::string claim(const std::string& id, std::string_view canonicalPath);

    // The suffix a path adds: "." and 8 lower-case hex digits.
    static std::string suffix(std::string_view canonicalPath);

    bool isTaken(const std::string& id) const { return taken_.contains(id); }

private:
    std::unordered_set<std::string> taken_;
};

} // namespace duruzivoza
