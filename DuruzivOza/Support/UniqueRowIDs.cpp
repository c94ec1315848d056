/*
 * Hands out row ids and adds part of a path's hash when an id is already taken. claim records what
 * it returns in taken_, so the order of calls decides which place keeps the plain id.
 */
#include "Support/UniqueRowIDs.h"

#include <openssl/evp.h>
#include <stdexcept>

namespace duruzivoza {

std::array<std::uint8_t, 32> sha256(std::string_view bytes) {
    std::array<std::uint8_t, 32> digest{};
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1 ||
        length != digest.size()) {
        throw std::runtime_error("SHA-256 is not available");
    }
    return digest;
}

std::string UniqueRowIDs::suffix(std::string_view canonicalPath) {
    static constexpr char hex[] = "0123456789abcdef";
    const auto digest = sha256(canonicalPath);
    std::string text = ".";
    for (std::size_t i = 0; i < 4; ++i) {
        // High half first: the byte 0x3f becomes "3f".
        text += hex[digest[i] >> 4];
        text += hex[digest[i] & 0x0f];
    }
    return text;
}

std::string UniqueRowIDs::claim(const std::string& id, std::string_view canonicalPath) {
    if (taken_.insert(id).second) {
        return id;
    }
    auto suffixed = id + suffix(canonicalPath);
    // Recorded too, so a later row whose plain id equals this one gets a suffix.
    taken_.insert(suffixed);
    return suffixed;
}

} // namespace duruzivoza
