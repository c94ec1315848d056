/*
 * Shortens text by UTF-8 characters rather than bytes, and ids by dropping their digest prefix
 * before counting, so the 12 characters come from the digest itself.
 */
#include "Modules/Docker/DockerNames.h"

namespace duruzivoza::DockerNames {

std::string prefix(std::string_view text, std::size_t count) {
    std::size_t end = 0;
    for (std::size_t taken = 0; end < text.size() && taken < count; ++taken) {
        // Step over one lead byte and its continuation bytes.
        ++end;
        // Continuation bytes have the bit form 10xxxxxx.
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
            ++end;
        }
    }
    return std::string(text.substr(0, end));
}

std::string shortID(std::string_view id) {
    constexpr std::string_view digestPrefix = "sha256:";
    if (id.starts_with(digestPrefix)) {
        id.remove_prefix(digestPrefix.size());
    }
    return prefix(id, 12);
}

} // namespace duruzivoza::DockerNames
