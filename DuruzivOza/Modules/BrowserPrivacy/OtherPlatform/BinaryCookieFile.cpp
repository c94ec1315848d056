#include "Modules/BrowserPrivacy/OtherPlatform/BinaryCookieFile.h"

#include "Platform/RegularFile.h"

#include <vector>

namespace duruzivoza::BinaryCookieFile {
namespace {

std::optional<std::uint32_t> bigEndian(std::string_view bytes, std::uint64_t offset) {
    if (offset > bytes.size() || bytes.size() - offset < 4) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    for (std::size_t index = 0; index < 4; ++index) {
        value = (value << 8) | static_cast<unsigned char>(bytes[offset + index]);
    }
    return value;
}

std::uint32_t littleEndian(std::string_view bytes, std::uint64_t offset) {
    std::uint32_t value = 0;
    for (std::size_t index = 4; index-- > 0;) {
        value = (value << 8) | static_cast<unsigned char>(bytes[offset + index]);
    }
    return value;
}

constexpr std::uint32_t pageHeader = 0x00000100;

} // namespace

std::optional<std::int64_t> cookieCount(std::string_view bytes) {
    if (bytes.size() < 8 || bytes.substr(0, 4) != std::string_view(magic.data(), magic.size())) {
        return std::nullopt;
    }
    const std::uint64_t pages = *bigEndian(bytes, 4);
    // The table must fit before anything is allocated for it.
    const std::uint64_t pagesStart = 8 + 4 * pages;
    if (pagesStart > bytes.size()) {
        return std::nullopt;
    }
    std::vector<std::uint32_t> sizes;
    sizes.reserve(static_cast<std::size_t>(pages));
    for (std::uint64_t page = 0; page < pages; ++page) {
        sizes.push_back(*bigEndian(bytes, 8 + 4 * page));
    }
    std::uint64_t position = pagesStart;
    std::int64_t total = 0;
    for (const std::uint32_t size : sizes) {
        if (size < 8 || position + size > bytes.size()) {
            return std::nullopt;
        }
        if (bigEndian(bytes, position) != pageHeader) {
            return std::nullopt;
        }
        total += littleEndian(bytes, position + 4);
        position += size;
    }
    return total;
}

std::optional<std::int64_t> cookieCountOf(const std::filesystem::path& file) {
    RegularFile::ReadOptions options;
    options.maxBytes = maximumBytes;
    auto bytes = RegularFile::read(file, options);
    if (!bytes) {
        return std::nullopt;
    }
    return cookieCount(*bytes);
}

} // namespace duruzivoza::BinaryCookieFile
