#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

namespace duruzivoza {

// SHA-256 readings of a file's contents. A file is read only while it is
// still what the walk saw: it is opened without following a link and
// without blocking, and read only when fstat shows a regular file of the
// expected length. Anything else (gone, a FIFO or link swapped in, grown or
// shrunk, a read error) gives no digest. Nothing is logged or thrown.
namespace ContentDigest {

using Digest = std::array<std::uint8_t, 32>;

inline constexpr std::int64_t sampleBytes = 65536;
inline constexpr std::size_t chunkBytes = 1048576;

// The digest of the first 65,536 bytes and, for a length above that, of the
// last 65,536 bytes after them (the two ranges overlap below 131,072 bytes).
// `length` is the size the walk measured. For a file of at most 65,536
// bytes this is its full digest. An empty file has none.
std::optional<Digest> sample(const std::filesystem::path& url, std::int64_t length);

std::optional<Digest> sample(const char* path, std::int64_t length);
// The same for `name` relative to the open folder `directory` (AT_FDCWD with
// a full path): a search reading many files of one folder opens it once
// instead of looking every file up by its whole path.
std::optional<Digest> sample(int directory, const char* name, std::int64_t length);

// The digest of the whole contents, read in chunks of `buffer`'s size
// (callers reuse one buffer per thread). An empty file gives the digest of
// empty input.
std::optional<Digest> full(const std::filesystem::path& url, std::int64_t length, std::span<std::uint8_t> buffer);
std::optional<Digest> full(const char* path, std::int64_t length, std::span<std::uint8_t> buffer);
std::optional<Digest> full(int directory, const char* name, std::int64_t length, std::span<std::uint8_t> buffer);
// The same with a buffer of its own.
std::optional<Digest> full(const std::filesystem::path& url, std::int64_t length);

// SHA-256 of bytes in memory.
Digest of(std::span<const std::uint8_t> bytes);

} // namespace ContentDigest

// The extended attributes of a file (the entry itself, never a link's
// target): their names as the system lists them, sorted by byte order, and
// one SHA-256 over each name followed by its value, in that order.
struct ExtendedAttributeSignature {
    std::vector<std::string> names{};
    ContentDigest::Digest digest{};

    bool isEmpty() const { return names.empty(); }

    static ExtendedAttributeSignature of(const std::filesystem::path& url);
    // What `of` answers for a file without attributes.
    static const ExtendedAttributeSignature& none();

    friend bool operator==(const ExtendedAttributeSignature&, const ExtendedAttributeSignature&) = default;
};

} // namespace duruzivoza
