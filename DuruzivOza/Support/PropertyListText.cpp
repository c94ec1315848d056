#include "Support/PropertyListText.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace duruzivoza::PropertyListText {
namespace {

// Whether the one object of a binary property list holding a lone key node
// carries a NUL character. The object follows the 8-byte header: a marker
// byte (0x5n ASCII, 0x6n UTF-16 big-endian; n = 15 means an integer object
// with the count follows), then the characters. Anything unexpected counts
// as holding one, so the key is refused rather than read.
bool holdsNul(std::string_view binary) {
    constexpr std::size_t header = 8;
    if (binary.size() <= header) {
        return true;
    }
    std::size_t position = header;
    const auto marker = static_cast<unsigned char>(binary[position++]);
    const unsigned kind = marker >> 4U;
    std::uint64_t count = marker & 0x0FU;
    if (kind != 0x5 && kind != 0x6) {
        return true;
    }
    if (count == 0x0F) {
        if (position >= binary.size()) {
            return true;
        }
        const auto integerMarker = static_cast<unsigned char>(binary[position++]);
        if ((integerMarker >> 4U) != 0x1 || (integerMarker & 0x0FU) > 3) {
            return true;
        }
        const std::size_t width = std::size_t{1} << (integerMarker & 0x0FU);
        if (binary.size() - position < width) {
            return true;
        }
        count = 0;
        for (std::size_t index = 0; index < width; ++index) {
            count = (count << 8U) | static_cast<unsigned char>(binary[position++]);
        }
    }
    const std::uint64_t unit = kind == 0x6 ? 2 : 1;
    if (count > (binary.size() - position) / unit) {
        return true;
    }
    for (std::uint64_t index = 0; index < count; ++index) {
        bool zero = true;
        for (std::uint64_t byte = 0; byte < unit; ++byte) {
            zero = zero && binary[position + index * unit + byte] == '\0';
        }
        if (zero) {
            return true;
        }
    }
    return false;
}

} // namespace

std::optional<std::string> string(plist_t node) {
    if (node == nullptr || plist_get_node_type(node) != PLIST_STRING) {
        return std::nullopt;
    }
    std::uint64_t length = 0;
    const char* text = plist_get_string_ptr(node, &length);
    if (text == nullptr) {
        return std::nullopt;
    }
    std::string value(text, static_cast<std::size_t>(length));
    if (value.find('\0') != std::string::npos) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::string> key(plist_t keyNode) {
    if (keyNode == nullptr || plist_get_node_type(keyNode) != PLIST_KEY) {
        return std::nullopt;
    }
    char* binary = nullptr;
    std::uint32_t size = 0;
    plist_to_bin(keyNode, &binary, &size);
    if (binary == nullptr) {
        return std::nullopt;
    }
    const bool refused = holdsNul(std::string_view(binary, size));
    plist_to_bin_free(binary);
    if (refused) {
        return std::nullopt;
    }
    char* text = nullptr;
    plist_get_key_val(keyNode, &text);
    if (text == nullptr) {
        return std::nullopt;
    }
    std::string value(text);
    std::free(text);
    return value;
}

} // namespace duruzivoza::PropertyListText
