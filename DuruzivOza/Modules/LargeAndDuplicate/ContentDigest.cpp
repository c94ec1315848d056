#include "Modules/LargeAndDuplicate/ContentDigest.h"

#include "Platform/ExtendedAttributes.h"
#include "Platform/UniqueDescriptor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <openssl/evp.h>

namespace duruzivoza {
namespace fs = std::filesystem;

namespace {

struct FreeContext {
    void operator()(EVP_MD_CTX* context) const noexcept { EVP_MD_CTX_free(context); }
};

struct FreeAlgorithm {
    void operator()(EVP_MD* algorithm) const noexcept { EVP_MD_free(algorithm); }
};

// SHA-256 as fetched once from the default provider: looking it up by name on
// every file costs more than hashing a small file.
const EVP_MD* sha256() {
    static const std::unique_ptr<EVP_MD, FreeAlgorithm> algorithm(EVP_MD_fetch(nullptr, "SHA256", nullptr));
    return algorithm.get();
}

// One digest at a time, on a context each thread keeps and starts afresh.
class Hash {
public:
    Hash() : context_(threadContext()) {
        ok_ = context_ != nullptr && sha256() != nullptr && EVP_DigestInit_ex2(context_, sha256(), nullptr) == 1;
    }
    Hash(const Hash&) = delete;
    Hash& operator=(const Hash&) = delete;

    void feed(const void* bytes, std::size_t count) {
        if (count > 0) {
            ok_ = ok_ && EVP_DigestUpdate(context_, bytes, count) == 1;
        }
    }
    std::optional<ContentDigest::Digest> finish() {
        ContentDigest::Digest digest{};
        unsigned int length = 0;
        if (!ok_ || EVP_DigestFinal_ex(context_, digest.data(), &length) != 1 || length != digest.size()) {
            return std::nullopt;
        }
        return digest;
    }

private:
    // Only one Hash per thread is fed at a time (none is kept past a call).
    static EVP_MD_CTX* threadContext() {
        thread_local std::unique_ptr<EVP_MD_CTX, FreeContext> context(EVP_MD_CTX_new());
        return context.get();
    }

    EVP_MD_CTX* context_;
    bool ok_ = false;
};

// The file, opened as itself and still a regular file of the walk's length.
UniqueDescriptor openChecked(int directory, const char* name, std::int64_t length) {
    UniqueDescriptor descriptor(::openat(directory, name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW));
    if (!descriptor.isOpen()) {
        return {};
    }
    struct stat status {};
    if (::fstat(descriptor.get(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size != length) {
        return {};
    }
    return descriptor;
}

// Reads up to `count` bytes at `offset`; the number read, or -1.
ssize_t readAt(int descriptor, std::uint8_t* buffer, std::size_t count, off_t offset) {
    std::size_t done = 0;
    while (done < count) {
        ssize_t got = ::pread(descriptor, buffer + done, count - done, offset + static_cast<off_t>(done));
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return -1;
        }
        if (got == 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    return static_cast<ssize_t>(done);
}

} // namespace

ContentDigest::Digest ContentDigest::of(std::span<const std::uint8_t> bytes) {
    Hash hash;
    hash.feed(bytes.data(), bytes.size());
    return hash.finish().value_or(Digest{});
}

std::optional<ContentDigest::Digest> ContentDigest::sample(const fs::path& url, std::int64_t length) {
    return sample(url.c_str(), length);
}

std::optional<ContentDigest::Digest> ContentDigest::sample(const char* path, std::int64_t length) {
    return sample(AT_FDCWD, path, length);
}

std::optional<ContentDigest::Digest> ContentDigest::sample(int directory, const char* name, std::int64_t length) {
    auto descriptor = openChecked(directory, name, length);
    if (!descriptor.isOpen()) {
        return std::nullopt;
    }
    std::array<std::uint8_t, sampleBytes> buffer; // NOLINT: filled before use
    Hash hash;
    // The file has the walk's length (checked above): a file shorter than
    // the buffer is read in one call, without a second one to find its end.
    const auto head = static_cast<std::size_t>(std::min<std::int64_t>(length, sampleBytes));
    ssize_t got = readAt(descriptor.get(), buffer.data(), head, 0);
    if (got <= 0) {
        return std::nullopt;
    }
    hash.feed(buffer.data(), static_cast<std::size_t>(got));
    if (length > sampleBytes) {
        got = readAt(descriptor.get(), buffer.data(), buffer.size(), static_cast<off_t>(length - sampleBytes));
        if (got < 0) {
            return std::nullopt;
        }
        hash.feed(buffer.data(), static_cast<std::size_t>(got));
    }
    return hash.finish();
}

std::optional<ContentDigest::Digest> ContentDigest::full(const fs::path& url, std::int64_t length,
                                                         std::span<std::uint8_t> buffer) {
    return full(url.c_str(), length, buffer);
}

std::optional<ContentDigest::Digest> ContentDigest::full(const char* path, std::int64_t length,
                                                         std::span<std::uint8_t> buffer) {
    return full(AT_FDCWD, path, length, buffer);
}

std::optional<ContentDigest::Digest> ContentDigest::full(int directory, const char* name, std::int64_t length,
                                                         std::span<std::uint8_t> buffer) {
    if (buffer.empty()) {
        return std::nullopt;
    }
    auto descriptor = openChecked(directory, name, length);
    if (!descriptor.isOpen()) {
        return std::nullopt;
    }
    ::posix_fadvise(descriptor.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    Hash hash;
    off_t offset = 0;
    while (true) {
        ssize_t got = readAt(descriptor.get(), buffer.data(), buffer.size(), offset);
        if (got < 0) {
            return std::nullopt;
        }
        if (got == 0) {
            break;
        }
        hash.feed(buffer.data(), static_cast<std::size_t>(got));
        offset += got;
    }
    // A file that grew or shrank while it was read is no longer the file
    // the walk measured.
    if (offset != length) {
        return std::nullopt;
    }
    return hash.finish();
}

std::optional<ContentDigest::Digest> ContentDigest::full(const fs::path& url, std::int64_t length) {
    std::vector<std::uint8_t> buffer(chunkBytes);
    return full(url, length, buffer);
}

const ExtendedAttributeSignature& ExtendedAttributeSignature::none() {
    static const ExtendedAttributeSignature empty{{}, Hash().finish().value_or(ContentDigest::Digest{})};
    return empty;
}

ExtendedAttributeSignature ExtendedAttributeSignature::of(const fs::path& url) {
    ExtendedAttributeSignature signature;
    signature.names = ExtendedAttributes::names(url);
    std::sort(signature.names.begin(), signature.names.end());
    Hash hash;
    for (const auto& name : signature.names) {
        hash.feed(name.data(), name.size());
        if (auto value = ExtendedAttributes::readNamed(url, name)) {
            hash.feed(value->data(), value->size());
        }
    }
    signature.digest = hash.finish().value_or(ContentDigest::Digest{});
    return signature;
}

} // namespace duruzivoza
